/*
 * Tests the sound-effect ops on a real project by running them through runOp, so lookup and
 * validation take part as well as the runners. The checks cover the rows answered, the number of
 * sources in the project and the files written under the data folder.
 */
#include "internal/server/oprun/sfx_runners.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/oprun/run.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"

namespace tulvo::oprun {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A real project at 25 frames a second on a fresh data folder, the ops run
// as the op route runs them.
struct SfxOps : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  void SetUp() override {
    // Set before the base class sets up and before a project is opened.
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    StartUp();
    p = open("proj", "p1", "Demo");
    ASSERT_TRUE(p);
  }
  errs::Result<server::OpOut> run(const std::string& op, const json& args) {
    return runOp(p->View, op, args.dump(), false, {.By = "api"});
  }
  size_t sources() { return p->View.Engine()->Project()->sources.size(); }
};

TEST_F(SfxOps, ListsTheLibraryAtTheCallsRate) {
  auto r = run("media.sfx", {{"q", "whoosh hit"}});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->Result.size(), 1u);
  const json& row = r->Result[0];
  EXPECT_EQ(row["id"], "whoosh_hit");
  // No timeline: 24 frames a second.
  EXPECT_EQ(row["length_frames"], 36);
  // At 24 frames a second the 36 frames last 1.5 seconds, and the hit at frame 12 falls half a
  // second in.
  EXPECT_EQ(row["hit_frame"], 12);
  auto all = run("media.sfx", json::object());
  ASSERT_TRUE(all);
  // Without q the whole library is listed, so this number changes when an effect is added.
  EXPECT_EQ(all->Result.size(), 26u);
}

TEST_F(SfxOps, BringsEffectsInAndAnswersTheirSources) {
  auto r = run("media.sfx_add", {{"ids", {"click", "tick", "click"}}});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->Result.size(), 3u);
  EXPECT_EQ(r->Result[0]["id"], "click");
  EXPECT_EQ(r->Result[1]["id"], "tick");
  EXPECT_EQ(r->Result[2], r->Result[0]);  // the same source again
  EXPECT_NE(r->Result[0]["src"], r->Result[1]["src"]);
  EXPECT_EQ(r->Note,
            "Place them with timeline.insert or timeline.overwrite on a sound track (a = A3…, v = "
            "-).");
  // Three rows but two sources: the second click reused the first one's.
  EXPECT_EQ(sources(), 2u);
  auto e = p->View.Engine();
  const engine::Source* click = e->Src().find(r->Result[0]["src"].get<std::string>());
  ASSERT_TRUE(click);
  // The source points at a file in the shared data folder, not at one in the project's folder.
  EXPECT_EQ(click->original, (fs::path(h.App) / "sfx" / "v1" / "click.wav").string());
  // The listing tells where each now is.
  auto listed = run("media.sfx", {{"q", "click"}});
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->Result[0]["source"], r->Result[0]["src"]);
}

TEST_F(SfxOps, AnUnknownIdEndsTheOpKeepingWhatCameBefore) {
  // The unknown id stands in the middle: pop is already a source when the op fails, and ding is
  // not reached.
  auto r = run("media.sfx_add", {{"ids", {"pop", "whoosh_short", "ding"}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "no sound effect whoosh_short");
  EXPECT_EQ(errs::HintOf(r.error()), "inspect what=sfx lists the library");
  EXPECT_EQ(sources(), 1u);
  // No file was written for ding, so the op stopped at the bad id and did not go on past it.
  EXPECT_FALSE(fs::exists(fs::path(h.App) / "sfx" / "v1" / "ding.wav"));
}

}  // namespace
}  // namespace tulvo::oprun
