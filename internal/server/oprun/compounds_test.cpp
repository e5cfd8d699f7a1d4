/*
 * Drives the compound, decompose and source routes and the matching timeline ops against an open
 * project, and checks what they leave in the engine. The fixture lays three clips end to end; a
 * test then posts a request and reads the timelines through e rather than trusting the answer
 * alone. Two of the tests take the cut first, make a compound, open it up and expect the very same
 * cut again. The refused requests must leave the three clips as they were.
 */
#include "internal/server/oprun/compounds.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/relink.h"
#include "internal/server/oprun/runners.h"

namespace tulvo::oprun {
namespace {

using testing::insertArgs;
using testing::json;

// The landing fixture, its table holding the compound and relink routes.
struct CompoundRoutes : testing::Landing {
  // The base call is HostFixture's, so p, e, tl and srv are filled here step by step. The project
  // has to be open before e and tl can be read from it, and tl names the timeline that the first
  // post edits.
  void SetUp() override {
    server::testing::HostFixture::SetUp();
    StartUp();
    p = openWithSource("demo", "p1", "Demo");
    ASSERT_TRUE(p);
    e = p->Eng.load();
    tl = p->View.CurrentTimeline();
    srv = serveGuarded();
    json ops = json::array();
    // Pairs of start and length: the clips cover [0, 10), [10, 30) and [30, 45), so ranges ending
    // on 30 or 45 hold whole clips.
    for (auto [at, len] : {std::pair{0, 10}, {10, 20}, {30, 15}}) {
      json op = insertArgs(at, len);
      op["op"] = "timeline.insert";
      ops.push_back(op);
    }
    ASSERT_EQ(post("/api/timelines/" + tl + "/edit", json{{"ops", ops}}.dump())["status"], "ok");
  }
  using Cut = std::vector<std::tuple<int64_t, int64_t, std::string, int64_t>>;
  // Leaves clip ids out and sorts by place, so two cuts compare equal when the same sources play
  // at the same frames, even if a clip came back under another id or in another order.
  Cut cut(const std::string& id) {
    Cut out;
    for (const auto& c : e->Get(id)->timeline->clips) out.emplace_back(c.at, c.len, c.src, c.in);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Empty when the timeline has no steps, or when the last one carries no by.
  std::string lastBy(const std::string& id) {
    auto hist = e->History(id, 0);
    if (!hist || hist->steps.empty()) return "";
    return json::parse(jsonform::toJSON(hist->steps.back())).value("by", "");
  }
};

TEST_F(CompoundRoutes, ACompoundOpenedUpAgainGivesBackTheCut) {
  const Cut before = cut(tl);
  int status = 0;
  // The body's keys are read whatever their case.
  json made = post("/api/timelines/" + tl + "/compound",
                   R"({"From": 10, "TO": 45, "Name": "Middle"})", &status);
  ASSERT_EQ(status, 200) << made.dump();
  const std::string nested = made["timeline"];
  ASSERT_FALSE(nested.empty());
  EXPECT_EQ(made["source"], "tl_" + nested);
  EXPECT_EQ(made["result"]["status"], "ok") << made.dump();
  EXPECT_EQ(lastBy(tl), "you");
  // [10, 45) wholly holds the clips at 10 and 30, so two go into the nested timeline. The parent
  // keeps the clip at 0 and gains the compound at 10, which therefore sorts second.
  EXPECT_EQ(cut(nested).size(), 2u);
  Cut now = cut(tl);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(std::get<2>(now[1]), "tl_" + nested);

  // The clip to open up is found by its source, which is tl_ followed by the nested timeline's id.
  std::string clip;
  for (const auto& c : e->Get(tl)->timeline->clips)
    if (c.src == "tl_" + nested) clip = c.id;
  json opened = post("/api/timelines/" + tl + "/decompose", json{{"CLIP", clip}}.dump(), &status);
  ASSERT_EQ(status, 200) << opened.dump();
  EXPECT_EQ(opened["status"], "ok");
  EXPECT_EQ(cut(tl), before);

  json source = post("/api/timelines/" + nested + "/source", "", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(source["id"], "tl_" + nested);
  EXPECT_EQ(source["compound"], nested);
}

TEST_F(CompoundRoutes, TheOpsCompoundAndOpenUpAsTheRoutesDo) {
  const Cut before = cut(tl);
  json made = post("/api/ops/timeline.compound",
                   json{{"timeline", tl}, {"from", 0}, {"to", 30}, {"name", "Opening"}}.dump());
  ASSERT_EQ(made["status"], "ok") << made.dump();
  // An op's answer keeps the compound one level down, under result, where the route has timeline
  // and source at the top.
  const std::string nested = made["result"]["timeline"];
  EXPECT_EQ(made["result"]["source"], "tl_" + nested);
  EXPECT_EQ(cut(nested).size(), 2u);
  std::string clip;
  for (const auto& c : e->Get(tl)->timeline->clips)
    if (c.src == "tl_" + nested) clip = c.id;
  json opened = post("/api/ops/timeline.decompose", json{{"timeline", tl}, {"clip", clip}}.dump());
  ASSERT_EQ(opened["status"], "ok") << opened.dump();
  EXPECT_EQ(cut(tl), before);
  json wrong = post("/api/ops/timeline.decompose", json{{"timeline", tl}, {"clip", "nope"}}.dump());
  EXPECT_EQ(wrong["status"], "error");
  EXPECT_EQ(wrong.value("error", ""), "no clip nope") << wrong.dump();
}

// A script nests clips only through the op, which lands in its draft.
TEST_F(CompoundRoutes, AScriptsCompoundIsRefusedBeforeTheRoute) {
  // The body names the artist in by, yet the answer is still 403 and nothing moves.
  const auto before = cut(tl);
  auto res =
      asScript(*p, "/api/timelines/" + tl + "/compound", R"({"from": 0, "to": 30, "by": "you"})");
  EXPECT_EQ(res.result_int(), 403) << res.body();
  EXPECT_EQ(cut(tl), before);
}

TEST_F(CompoundRoutes, BadBodiesAndRangesAnswer400WithTheReason) {
  struct Case {
    std::string target, body, error;
    int status;
  } cases[] = {
      {"/compound", R"({"from": "ten", "to": 40})", "from must be a whole number", 400},
      {"/compound", R"({"from": 0, "to": 40, "tracks": "V1"})", "tracks must be a list", 400},
      {"/compound", R"([1, 2])", "the body must be a JSON object", 400},
      {"/compound", R"({"from": 40, "to": 10})", "a compound needs from before to", 400},
      {"/compound", R"({"from": 100, "to": 200})",
       "there is nothing in that range to put in a compound", 400},
      {"/decompose", R"({"clip": "nope"})", "no clip nope", 400},
  };
  for (const auto& c : cases) {
    int status = 0;
    json got = post("/api/timelines/" + tl + c.target, c.body, &status);
    EXPECT_EQ(status, c.status) << c.body;
    EXPECT_EQ(got.value("error", ""), c.error) << c.body;
  }
  // Only the presence of a reason is checked here, since the wording belongs to the JSON parser.
  int status = 0;
  json parse = post("/api/timelines/" + tl + "/compound", "{nope", &status);
  EXPECT_EQ(status, 400);
  EXPECT_FALSE(parse.value("error", "").empty());
  // An unknown timeline is 404, while an unknown clip on a known one is 400 above.
  post("/api/timelines/t-none/source", "", &status);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(cut(tl).size(), 3u);
}

}  // namespace
}  // namespace tulvo::oprun
