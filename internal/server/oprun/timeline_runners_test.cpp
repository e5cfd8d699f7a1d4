/*
 * Runs the timeline ops against an open project and checks both the answer and the engine's own
 * state afterwards. Most calls go through the fixture's op helper; those that need a particular
 * caller go to runOp with a context of their own. The cases cover the frame size, refusals,
 * copying, the notes kept of an agent's work, and the history.
 */
#include "internal/server/oprun/timeline_runners.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/run.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/projects/made.h"

namespace tulvo::oprun {
namespace {

using testing::insertArgs;
using testing::json;

struct TimelineOps : testing::Landing {
  void SetUp() override {
    Landing::SetUp();
    StartUp();
  }
};

TEST_F(TimelineOps, NewTakesItsFrameFromTheAspectUnlessASideIsGiven) {
  const std::string frame =
      "a frame is up to 16384 pixels each way, in even numbers, at up to 240 frames a second";
  // A case with an error text expects a refusal, and its zero size and rate are not looked at. In
  // the Odd case the given width 1001 wins over the aspect's 1080 and is then refused for not
  // being even.
  struct Case {
    json args;
    int64_t w, h;
    double fps;
    std::string error;  // empty: made
  } cases[] = {
      {{{"name", "Tall"}, {"aspect", "9:16"}}, 1080, 1920, 25, ""},
      {{{"name", "Narrow"}, {"aspect", "9:16"}, {"width", 1000}}, 1000, 1920, 25, ""},
      {{{"name", "Big"}, {"aspect", "1:1"}, {"size", "4k"}, {"fps", 50}}, 2160, 2160, 50, ""},
      {{{"name", " Own "}, {"width", 1280}, {"height", 720}}, 1280, 720, 25, ""},
      {{{"name", "Odd"}, {"aspect", "9:16"}, {"width", 1001}}, 0, 0, 0, frame},
      {{{"name", "  "}, {"aspect", "9:16"}}, 0, 0, 0, "a timeline needs a name"},
      {{{"name", "Copy"}, {"from", "tl-none"}}, 0, 0, 0, "no such timeline"},
  };
  // Counted first so the last check also proves that the refused cases left no timeline: the total
  // may grow only by those made.
  const size_t before = e->Timelines().size();
  size_t made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    json env = op("timeline.new", c.args);
    if (!c.error.empty()) {
      EXPECT_EQ(env["status"], "error");
      EXPECT_EQ(env.value("error", ""), c.error);
      continue;
    }
    ASSERT_EQ(env["status"], "ok") << env.dump();
    ++made;
    const json& t = env["result"];
    // Spaces around a name are trimmed, which is also why a name of two spaces counts as none.
    EXPECT_EQ(t["name"], c.args["name"] == " Own " ? "Own" : c.args["name"]);
    auto live = e->Get(t["id"].get<std::string>());
    ASSERT_TRUE(live);
    EXPECT_EQ(live->timeline->w, c.w);
    EXPECT_EQ(live->timeline->h, c.h);
    EXPECT_EQ(live->timeline->fps, c.fps);
  }
  EXPECT_EQ(e->Timelines().size(), before + made);
}

TEST_F(TimelineOps, NewCopiesFromAndNotesWhatAnAgentMade) {
  // Gives the source timeline one clip, so the copy can be told from an empty timeline.
  ASSERT_EQ(op("timeline.insert", insertArgs(0, 25))["status"], "ok");
  json env = op("timeline.new", {{"name", "Copy"}, {"from", tl}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(e->Get(env["result"]["id"].get<std::string>())->timeline->clips.size(), 1u);
  // This call came from no agent, so the notes stay empty even though a timeline was made.
  EXPECT_TRUE(projects::ReadMade(e->Dir()).items.empty());

  // The context names a run and an agent, and that is what makes the new timeline appear in the
  // notes under r1.
  auto byAgent = runOp(p->View, "timeline.new", R"({"name": "Agent's"})", false,
                       {.Run = "r1", .Timeline = tl, .By = "agent"});
  ASSERT_TRUE(byAgent) << byAgent.error().message();
  auto items = projects::ReadMade(e->Dir()).items;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, "timeline");
  EXPECT_EQ(items[0].id, byAgent->Result["id"]);
  EXPECT_EQ(items[0].name, "Agent's");
  EXPECT_EQ(items[0].run, "r1");
}

TEST_F(TimelineOps, UndoAndRedoWalkTheTimelineAndSayWhenThereIsNothing) {
  json none = op("timeline.undo", json::object());
  EXPECT_EQ(none["status"], "error");
  EXPECT_EQ(none.value("error", ""), "nothing to undo");

  ASSERT_EQ(op("timeline.insert", insertArgs(0, 25))["status"], "ok");
  json undone = op("timeline.undo", {{"timeline", tl}});
  ASSERT_EQ(undone["status"], "ok") << undone.dump();
  EXPECT_EQ(undone["result"]["status"], "ok");
  EXPECT_TRUE(e->Get(tl)->timeline->clips.empty());
  // The revision in the answer has to be the one after the undo, not the one before it.
  EXPECT_EQ(undone["revision"], rev());

  json redone = op("timeline.redo", json::object());
  ASSERT_EQ(redone["status"], "ok") << redone.dump();
  EXPECT_EQ(e->Get(tl)->timeline->clips.size(), 1u);
  // One undo leaves one step to redo, so a second redo finds nothing.
  EXPECT_EQ(op("timeline.redo", json::object()).value("error", ""), "nothing to redo");

  // The step is the caller's; a call that names no one is a script's.
  auto hist = e->History(tl, 0);
  ASSERT_TRUE(hist && !hist->steps.empty());
  EXPECT_EQ(json::parse(jsonform::toJSON(hist->steps.back())).value("by", ""), "api");
  // Only the timeline is set here, so By is empty and the step is recorded as a script's.
  ASSERT_TRUE(runOp(p->View, "timeline.undo", "", false, {.Timeline = tl}));
  hist = e->History(tl, 0);
  EXPECT_EQ(json::parse(jsonform::toJSON(hist->steps.back())).value("by", ""), "script");
}

}  // namespace
}  // namespace tulvo::oprun
