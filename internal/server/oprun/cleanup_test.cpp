// project.cleanup and project.restore through the op route of a real host,
// over a project where an agent made sources, a composition and a
// timeline.
#include "internal/server/oprun/cleanup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/safefile/read.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/projects/made.h"
#include "internal/server/projects/trash.h"

namespace tulvo::oprun {
namespace {

namespace fs = std::filesystem;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::json;

// Builds a video source of 100 frames at 25 fps, which is 4 seconds. The name is taken from the
// path before original is moved into the source; the other way round it would be read from a
// moved-from string.
engine::Source made(std::string id, std::string original) {
  engine::Source s;
  s.id = std::move(id);
  s.name = fs::path(original).filename().string();
  s.frames = 100;
  s.fps = 25;
  s.media.push_back(engine::Media{.key = "v1", .kind = "video"});
  s.original = std::move(original);
  return s;
}

// The agent made gen1 (on the open timeline), gen2 (used nowhere), rec
// (a recording kept outside the project), the composition "Lower third"
// and the timeline "Scratch".
struct Cleanup : testing::Landing {
  // scratch holds the id the engine gave the timeline "Scratch"; it isn't known beforehand, so the
  // tests build their expected texts from it.
  std::string dir, trash, scratch;

  void SetUp() override {
    // Landing's set-up and StartUp come first, because the rest relies on the engine, project,
    // timeline and temporary folder they provide.
    Landing::SetUp();
    StartUp();
    dir = e->Dir();
    trash = projects::TrashDir(dir);
    fs::create_directories(dir + "/Generated");
    fs::create_directories(dir + "/Motion/Lower third");
    fs::create_directories(tmp / "elsewhere");
    std::ofstream(dir + "/Generated/gen1.png") << "one";
    std::ofstream(dir + "/Generated/gen2.png") << "two";
    std::ofstream(tmp / "elsewhere/rec.mov") << "rec";
    std::ofstream(dir + "/Motion/Lower third/comp.json") << "{}";
    // All three sources go into bin b9, so that the restore test can check that a source returns
    // to its bin.
    e->AddSources(
        engine::Bin{.id = "b9", .name = "Generated"},
        {made("gen1", dir + "/Generated/gen1.png"), made("gen2", dir + "/Generated/gen2.png"),
         made("rec", tmp / "elsewhere/rec.mov")});
    // Puts gen1 on the open timeline. This edit alone makes gen1 count as used; without it gen1
    // would be swept along with gen2 and rec.
    engine::Op put;
    put.op = "overwrite";
    put.src = "gen1";
    put.len = 25;
    put.v = "V1";
    put.a = "-";
    engine::Request r;
    r.ops = {put};
    auto landed = e->Apply(tl, r);
    // A fatal failure here also keeps the test body from running, so no test goes on with gen1
    // unused.
    ASSERT_TRUE(landed && landed->status == engine::Outcome::ok);
    auto t = e->NewTimeline("Scratch", "");
    ASSERT_TRUE(t);
    scratch = (*t)->id;
    // The items were created directly through the engine and the disk, so they are noted as made
    // here by hand. gen1 is noted too: it has to stay because it is used, not because it is
    // unknown.
    for (auto [kind, id, name] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"media", "gen1", "gen1.png"},
             {"media", "gen2", "gen2.png"},
             {"media", "rec", "rec.mov"},
             {"motion", "Lower third", "Lower third"},
             {"timeline", scratch, "Scratch"}})
      projects::NoteMade(p->View, "run1", kind, id, name);
  }

  // Reads the record from disk, so the tests check what a later restore would find and not only
  // what the op answered.
  json record(const std::string& id) {
    return json::parse(*safefile::Read(trash + "/" + id + "/cleanup.json"));
  }
  bool has(const std::string& id) { return e->Src().find(id) != nullptr; }
};

// Follows two clean-ups and two restores without an id. The first takes media and motion, the
// second takes the named timeline, and the restores undo them newest first.
TEST_F(Cleanup, TakesWhatNothingUsesIntoTrashOneThenTwoAndRestoreWalksBack) {
  json first = op("project.cleanup", json::object());
  ASSERT_EQ(first["status"], "ok") << first.dump();
  EXPECT_EQ(first["result"], json({{"cleanup", "1"},
                                   {"media", {"gen2.png (gen2)", "rec.mov (rec)"}},
                                   {"motion", {"Lower third"}},
                                   {"timelines", json::array()}}));
  // gen1 is in use and stays, but nobody named it, so there is no warning about it.
  EXPECT_FALSE(first.contains("warnings")) << first.dump();
  EXPECT_EQ(first["note"],
            "Moved into the project's trash, not deleted: project.restore cleanup=1 brings it all "
            "back.");
  EXPECT_TRUE(has("gen1"));
  EXPECT_FALSE(has("gen2"));
  EXPECT_FALSE(has("rec"));
  EXPECT_FALSE(fs::exists(dir + "/Generated/gen2.png"));
  EXPECT_TRUE(fs::exists(trash + "/1/media/gen2.png"));
  EXPECT_TRUE(fs::exists(tmp / "elsewhere/rec.mov"));  // never moved from outside the project
  EXPECT_FALSE(fs::exists(dir + "/Motion/Lower third"));
  EXPECT_TRUE(fs::exists(trash + "/1/motion/Lower third/comp.json"));
  json rec = record("1");
  EXPECT_EQ(rec["id"], "1");
  // The caller's own name is recorded; "script" would appear only if the call carried none.
  EXPECT_EQ(rec["by"], "api");
  // Entries follow the order of taking: gen2 and rec from media, then the composition. The indexes
  // below depend on that order.
  ASSERT_EQ(rec["items"].size(), 3u);
  EXPECT_EQ(rec["items"][0]["file"], dir + "/Generated/gen2.png");
  EXPECT_EQ(rec["items"][0]["kept"], trash + "/1/media/gen2.png");
  EXPECT_EQ(rec["items"][0]["bins"], json({"b9"}));
  EXPECT_EQ(rec["items"][0]["source"]["id"], "gen2");
  // rec.mov lies outside the project and was not moved, so its entry has no kept path.
  EXPECT_FALSE(rec["items"][1].contains("kept"));
  EXPECT_EQ(rec["items"][2]["kept"], trash + "/1/motion/Lower third");

  json second = op("project.cleanup", {{"items", {"Scratch"}}});
  ASSERT_EQ(second["status"], "ok") << second.dump();
  EXPECT_EQ(second["result"]["cleanup"], "2");
  EXPECT_EQ(second["result"]["timelines"], json({"Scratch (" + scratch + ")"}));
  EXPECT_FALSE(e->Get(scratch));
  EXPECT_TRUE(fs::exists(trash + "/2/timelines/" + scratch + ".json"));

  // Without an id the highest number not yet restored is chosen, here 2. The timeline returns
  // under its old id because the engine still remembers it.
  json back2 = op("project.restore", json::object());
  EXPECT_EQ(back2["result"], json({{"back", {"Scratch"}}, {"cleanup", "2"}})) << back2.dump();
  EXPECT_TRUE(e->Get(scratch));

  // Clean-up 2 is now marked as restored, so the same call falls back to 1.
  json back1 = op("project.restore", json::object());
  EXPECT_EQ(back1["result"], json({{"back", {"gen2", "rec", "Lower third"}}, {"cleanup", "1"}}))
      << back1.dump();
  EXPECT_TRUE(has("gen2"));
  EXPECT_TRUE(has("rec"));
  EXPECT_EQ(e->BinsOf({"gen2"})["gen2"], std::vector<std::string>{"b9"});
  EXPECT_TRUE(fs::exists(dir + "/Generated/gen2.png"));
  EXPECT_TRUE(fs::exists(dir + "/Motion/Lower third/comp.json"));
  EXPECT_EQ(record("1")["restored"], true);

  // With both restored, a call without an id finds nothing to bring back, while naming 1 gives the
  // conflict message instead.
  json none = op("project.restore", json::object());
  EXPECT_EQ(none["error"], "there is no clean-up to bring back");
  json again = op("project.restore", {{"cleanup", "1"}});
  EXPECT_EQ(again["error"], "clean-up 1 is back already");
}

TEST_F(Cleanup, APreviewOrNothingToTakeChangesNothing) {
  const std::string nothing =
      "Nothing was taken. These are what the agent made here that nothing uses; timelines go "
      "only when named in items.";
  json preview = op("project.cleanup", {{"preview", true}});
  EXPECT_EQ(preview["result"], json({{"media", {"gen2.png (gen2)", "rec.mov (rec)"}},
                                     {"motion", {"Lower third"}},
                                     {"preview", true},
                                     {"timelines", json::array()}}));
  EXPECT_EQ(preview["note"], nothing);

  // Named, what stays says why; the open timeline is the agent's too here.
  projects::NoteMade(p->View, "run1", "timeline", tl, "Main");
  // Both items are named and both stay, so nothing is left to take and the answer is marked as a
  // preview without being asked for. Main is warned about first, although named second, because
  // timelines are judged before media.
  json kept = op("project.cleanup", {{"items", {"gen1.png", "Main"}}});
  EXPECT_EQ(kept["result"]["preview"], true) << kept.dump();
  EXPECT_EQ(kept["note"], nothing);
  EXPECT_THAT(kept["warnings"], ElementsAre("Main is the timeline open now, so it stays",
                                            "gen1 is still in a cut, so it stays"));

  // gen2 could be taken, but the unknown name beside it refuses the whole call; the check on gen2
  // below confirms that.
  json unknown = op("project.cleanup", {{"items", {"gen2", "interview"}}});
  EXPECT_EQ(unknown["error"],
            "interview was not made by the agent here, so clean-up can't take it");
  EXPECT_EQ(unknown["hint"], "project.cleanup preview=true lists what it can take");

  // The trash folder is made only when something is really taken, so after these three calls it
  // must not exist.
  EXPECT_FALSE(fs::exists(trash));
  EXPECT_TRUE(has("gen2"));
  EXPECT_TRUE(fs::exists(dir + "/Motion/Lower third"));
}

TEST_F(Cleanup, RestoreMovesOnlyOutOfItsTrashFolderIntoTheProject) {
  ASSERT_EQ(op("project.cleanup", json::object())["result"]["cleanup"], "1");
  // A record changed by hand: the composition said to lie outside the
  // trash, the file said to go back outside the project.
  fs::create_directories(tmp / "elsewhere/stash");
  // Entry 2 is the composition and entry 0 is gen2, in the order the clean-up took them.
  json rec = record("1");
  rec["items"][2]["kept"] = tmp / "elsewhere/stash";
  rec["items"][0]["file"] = tmp / "elsewhere/gen2.png";
  // The temporary stream closes at the end of this statement, so the changed record is complete on
  // disk before restore reads it.
  std::ofstream(trash + "/1/cleanup.json") << rec.dump();

  json back = op("project.restore", {{"cleanup", "1"}});
  // Refused moves are warnings, so the op as a whole still answers ok.
  ASSERT_EQ(back["status"], "ok") << back.dump();
  EXPECT_THAT(back["warnings"],
              ElementsAre("gen2's file stayed in the trash: " + tmp / "elsewhere/gen2.png" +
                              " is not in the project's folder",
                          "Lower third stayed in the trash: " + tmp / "elsewhere/stash" +
                              " is not in this clean-up's trash folder"));
  EXPECT_TRUE(fs::exists(tmp / "elsewhere/stash"));
  EXPECT_FALSE(fs::exists(tmp / "elsewhere/gen2.png"));
  EXPECT_TRUE(fs::exists(trash + "/1/media/gen2.png"));
  EXPECT_FALSE(fs::exists(dir + "/Motion/Lower third"));
  EXPECT_TRUE(has("gen2"));  // the source itself comes back

  // Each of these ids has a path step in it; "1/.." would lead to the trash folder itself. They
  // get the same answer as a number that doesn't exist.
  for (const char* id : {"../1", "1/..", "..", "/1"}) {
    json refused = op("project.restore", {{"cleanup", id}});
    EXPECT_EQ(refused["error"], std::string("no clean-up ") + id) << id;
  }
}

TEST_F(Cleanup, ATimelineTheBackendForgotComesBackAsANewOne) {
  ASSERT_EQ(op("project.cleanup", {{"items", {scratch}}})["result"]["cleanup"], "1");
  // Closing and reopening gives an engine that no longer remembers the deleted timeline, so
  // Undelete fails and restore has to read the JSON from the trash.
  server::closeOpen(h, p);
  auto reopened = server::openProjectForce(h, tmp / "demo", false);
  ASSERT_TRUE(reopened) << reopened.error().message();
  p = *reopened;
  // The engine pointer is loaded again from the reopened project; the old one would show the state
  // from before closing.
  e = p->Eng.load();

  json back = op("project.restore", json::object());
  ASSERT_EQ(back["status"], "ok") << back.dump();
  EXPECT_EQ(back["result"]["back"], json({"Scratch"}));
  ASSERT_EQ(back["warnings"].size(), 1u);
  const std::string warning = back["warnings"][0];
  ASSERT_TRUE(warning.starts_with("Scratch is back as ")) << warning;
  // "Scratch is back as " is 19 characters long, so the id runs from position 19 up to the comma.
  const std::string id = warning.substr(19, warning.find(',') - 19);
  EXPECT_EQ(warning, "Scratch is back as " + id + ", without its undo history");
  ASSERT_TRUE(e->Get(id));
  EXPECT_EQ(e->Get(id)->timeline->name, "Scratch");
  // The timeline was created anew from its JSON, so its history starts without steps.
  EXPECT_THAT(e->History(id, 0)->steps, IsEmpty());
}

}  // namespace
}  // namespace tulvo::oprun
