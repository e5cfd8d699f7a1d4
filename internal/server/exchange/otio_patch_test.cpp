// The OTIO patch of a dry run on the apply route and of a transaction's
// batch, over the real server on loopback with the writer in the host's
// slot: applied to the document before, it gives the document after.
#include <gtest/gtest.h>

#include "internal/server/exchange/export_fixture_test.h"

namespace tulvo::exchange {
namespace {

using nlohmann::json;
using testing::Exports;

TEST_F(Exports, ADryRunWithDiffAnswersThePatchFromTheOtioBeforeToTheOneAfter) {
  const std::string apply = "/api/timelines/" + tl + "/apply";
  const json before = json::parse(download("otio", "?inline=1").body());
  const json ops = {insert(50, 30)};

  json dry = post(apply, json{{"ops", ops}, {"dry_run", true}, {"diff", true}}.dump());
  ASSERT_EQ(dry["status"], "ok") << dry.dump();
  ASSERT_TRUE(dry["otio_patch"].is_array()) << dry.dump();
  EXPECT_FALSE(dry.contains("otio_patch_cut"));
  for (const char* asked : {R"({"dry_run":true})", R"({"diff":true})"}) {
    json other = json::parse(asked);
    other["ops"] = ops;
    other["base_revision"] = rev();
    json r = post(apply, other.dump());
    EXPECT_EQ(r["status"], "ok") << r.dump();
    EXPECT_FALSE(r.contains("otio_patch")) << asked << ": only a dry run with diff has one";
  }
  // The diff-only request above landed the same edit, a moment later than
  // the dry run stamped it.
  json after = json::parse(download("otio", "?inline=1").body());
  json patched = before.patch(dry["otio_patch"]);
  for (json* doc : {&after, &patched}) doc->at("metadata").at("tulvo").erase("updated");
  EXPECT_EQ(patched, after);
}

TEST_F(Exports, ABatchWithDiffAnswersItsPatchInItsChanges) {
  json begun = post("/api/timelines/" + tl + "/transactions", "");
  const std::string tx = begun["result"]["transaction"];
  const json before = json::parse(download("otio", "?inline=1").body());
  json batch =
      post("/api/transactions/" + tx, json{{"ops", {insert(50, 30)}}, {"diff", true}}.dump());
  ASSERT_EQ(batch["status"], "ok") << batch.dump();
  const json& changes = batch["changes"];
  ASSERT_TRUE(changes["otio_patch"].is_array()) << batch.dump();
  EXPECT_FALSE(changes.contains("otio_patch_cut"));
  EXPECT_EQ(before.patch(changes["otio_patch"]),
            json::parse(download("otio", "?inline=1&proposal=" + tx).body()));

  json plain = post("/api/transactions/" + tx, json{{"ops", {insert(80, 10)}}}.dump());
  ASSERT_EQ(plain["status"], "ok") << plain.dump();
  EXPECT_FALSE(plain["changes"].contains("otio_patch"));
}

}  // namespace
}  // namespace tulvo::exchange
