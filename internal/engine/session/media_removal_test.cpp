// Removing media with its clips on every timeline, all or nothing, and
// bringing it back by restore or by undo.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/engine/session/sources_fixture_test.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;

// Passing "-" as a places the picture without sound: layOut's s1 on tl1 names A1 and counts as two
// clips in MediaUse, while s1 on tl2 has "-" and counts as one.
Op overwriteOp(std::string src, int64_t at, int64_t len, std::string v, std::string a) {
  Op o;
  o.op = "overwrite";
  o.src = std::move(src);
  o.at = at;
  o.len = len;
  o.v = std::move(v);
  o.a = std::move(a);
  return o;
}

// The ids the engine hands out for layOut's three NewTimeline calls, in that order, so layOut
// needs an engine that has no timeline yet.
const std::vector<std::string> kTimelines = {"tl1", "tl2", "tl3"};

// One: s1 with its sound, then s2, on V1. Two: s2 on V1, s1 and then s2
// on V2. Three: s1 twice.
void layOut(Engine& e) {
  for (const char* name : {"One", "Two", "Three"}) ASSERT_TRUE(e.NewTimeline(name, ""));
  // One request per timeline, whatever the number of ops, leaves each at revision 1 with one step
  // in its history. The tests count revisions from there.
  applyOK(e, "tl1",
          requestOf({overwriteOp("s1", 0, 50, "V1", "A1"), overwriteOp("s2", 50, 50, "V1", "-")}));
  applyOK(e, "tl2",
          requestOf({overwriteOp("s2", 0, 40, "V1", "-"), overwriteOp("s1", 10, 20, "V2", "-"),
                     overwriteOp("s2", 40, 20, "V2", "-")}));
  applyOK(e, "tl3",
          requestOf({overwriteOp("s1", 0, 30, "V1", "-"), overwriteOp("s1", 30, 30, "V1", "-")}));
}

// The clips as "source track at+len", in the timeline's order.
std::vector<std::string> cut(Engine& e, const std::string& id) {
  std::vector<std::string> out;
  for (const Clip& c : e.Get(id)->timeline->clips)
    out.push_back(fmt::format("{} {} {}+{}", c.src, c.track, c.at, c.len));
  return out;
}

std::map<std::string, std::vector<std::string>> cuts(Engine& e) {
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& id : kTimelines) out[id] = cut(e, id);
  return out;
}

// Gives the messages of the offline findings the step added. A result that carries no checks gives
// an empty list too.
std::vector<std::string> offline(const Result& r) {
  std::vector<std::string> out;
  if (r.checks)
    for (const Finding& f : r.checks->added)
      if (f.check == "offline") out.push_back(f.msg);
  return out;
}

TEST(MediaRemoval, TheClipsAndTheirSourceComeBackByUndoOnEachTimeline) {
  Binned o;
  layOut(*o.e);
  const auto was = cuts(*o.e);
  // s9 is on no timeline and adds nothing, without an error. On tl1 the picture and the sound of
  // s1 count as a clip each, hence 2.
  const auto use = o.e->MediaUse({"s1", "s9"});
  EXPECT_THAT(use, ElementsAre(Pair("tl1", 2), Pair("tl2", 1), Pair("tl3", 2)));

  auto removed = o.e->RemoveMedia({"s1"}, "V1", "Remove interview");
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, use);
  // On the ripple track the gap closes, and the linked sound goes too; a
  // clip elsewhere leaves its gap.
  EXPECT_THAT(cut(*o.e, "tl1"), ElementsAre("s2 V1 0+50"));
  // No s1 clip of tl2 is on V1, so its deletion is the plain kind: s1 leaves 10+20 on V2 empty and
  // s2 behind it stays at 40.
  EXPECT_THAT(cut(*o.e, "tl2"), ElementsAre("s2 V1 0+40", "s2 V2 40+20"));
  EXPECT_THAT(cut(*o.e, "tl3"), IsEmpty());
  // Revision 1 is layOut's request and 2 the removal, so a single undo per timeline is enough
  // below.
  for (const std::string& id : kTimelines) {
    auto h = o.e->History(id, 0);
    EXPECT_EQ(h->revision, 2) << id << ": one step";
    EXPECT_EQ(h->steps.back().label, "Remove interview") << id;
    EXPECT_EQ(h->steps.back().by, "you") << id;
  }
  EXPECT_EQ(o.e->Src().find("s1"), nullptr);
  EXPECT_THAT(idsOf(o.e->Project()->sources), ElementsAre("s2", "s3"));
  EXPECT_THAT(o.e->Project()->bins[1].sources, ElementsAre("s3"));

  // s1 has to be back with tl1's undo, or that undo would add an offline finding. The two undos
  // after it find s1 there and must not list it twice.
  for (const std::string& id : kTimelines) {
    auto undone = o.e->Undo(id, "");
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->status, Outcome::ok) << undone->error;
    EXPECT_THAT(offline(*undone), IsEmpty()) << id << ": the source is back before the checks";
    EXPECT_EQ(cut(*o.e, id), was.at(id));
  }
  EXPECT_NE(o.e->Src().find("s1"), nullptr);
  EXPECT_THAT(idsOf(o.e->Project()->sources), ElementsAre("s2", "s3", "s1"));
  EXPECT_THAT(o.e->Project()->bins[0].sources, ElementsAre("s2", "s1"));
  EXPECT_THAT(o.e->Project()->bins[1].sources, ElementsAre("s3", "s1"));
}

TEST(MediaRemoval, WithoutARippleTrackEveryClipLeavesItsGap) {
  Binned o;
  layOut(*o.e);
  ASSERT_TRUE(o.e->RemoveMedia({"s1"}, "", "Remove media"));
  // With no ripple track the picture and its linked sound are both named in the plain delete, and
  // s2 keeps its place at 50.
  EXPECT_THAT(cut(*o.e, "tl1"), ElementsAre("s2 V1 50+50"));
  EXPECT_THAT(cut(*o.e, "tl2"), ElementsAre("s2 V1 0+40", "s2 V2 40+20"));
}

TEST(MediaRemoval, RedoAndGoingBackBringTheSourceBackToo) {
  struct way {
    const char* name;
    // Leaves s3 taken out while the timeline's history holds a state with
    // its clip, then travels there.
    std::function<errs::Result<Result>(Engine&)> travel;
  };
  // Each way makes its own detour and hands back the result of its last call. The lambdas return a
  // value, so they check with EXPECT; ASSERT needs a function returning void.
  const std::vector<way> ways = {
      {"undo of the removal",
       [](Engine& e) {
         EXPECT_TRUE(e.RemoveMedia({"s3"}, "", "Remove song"));
         return e.Undo("tl1", "");
       }},
      {"going back to before the removal",
       [](Engine& e) {
         EXPECT_TRUE(e.RemoveMedia({"s3"}, "", "Remove song"));
         return e.BackTo("tl1", 1, "");
       }},
      {"redo of the clip's step",
       [](Engine& e) {
         // With the clip undone no timeline uses s3, and the source can go by itself. The redo
         // then has to bring back both.
         EXPECT_TRUE(e.Undo("tl1", ""));
         EXPECT_TRUE(e.RemoveSources({"s3"}));
         return e.Redo("tl1", "");
       }},
      {"restoring the snapshot from before the removal",
       [](Engine& e) {
         EXPECT_TRUE(e.RemoveMedia({"s3"}, "", "Remove song"));
         auto snaps = e.Snapshots("tl1");
         EXPECT_TRUE(snaps && !snaps->empty());
         return e.Restore("tl1", snaps->front().rev, "");
       }},
  };
  for (const way& w : ways) {
    SCOPED_TRACE(w.name);
    Binned o;
    ASSERT_TRUE(o.e->NewTimeline("One", ""));
    applyOK(*o.e, "tl1", requestOf({insertOp(0, 20, 0, "s3")}));
    auto r = w.travel(*o.e);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->status, Outcome::ok) << r->error;
    EXPECT_THAT(cut(*o.e, "tl1"), ElementsAre("s3 V1 0+20"));
    EXPECT_THAT(offline(*r), IsEmpty());
    EXPECT_NE(o.e->Src().find("s3"), nullptr);
    EXPECT_THAT(o.e->Project()->bins[1].sources, ElementsAre("s1", "s3"));
  }
}

TEST(MediaRemoval, ADeletionThatWouldFailChangesNoTimeline) {
  Binned o;
  layOut(*o.e);
  // s1 sits on V2 of tl2, so the lock makes that deletion fail in the dry run. tl1's own deletion
  // would succeed, yet it must not be made.
  Op lock;
  lock.op = "track_set";
  lock.track = "V2";
  lock.lock = true;
  applyOK(*o.e, "tl2", requestOf({lock}));
  const auto was = cuts(*o.e);

  auto removed = o.e->RemoveMedia({"s1"}, "V1", "Remove interview");
  ASSERT_FALSE(removed);
  EXPECT_THAT(removed.error().message(), HasSubstr("V2 is locked"));
  EXPECT_EQ(cuts(*o.e), was);
  for (const std::string& id : kTimelines)
    EXPECT_EQ(o.e->History(id, 0)->steps.size(), id == "tl2" ? 2u : 1u);
  EXPECT_NE(o.e->Src().find("s1"), nullptr);
}

TEST(MediaRemoval, AStepThatFailsForRealUndoesTheStepsBeforeIt) {
  Binned o;
  layOut(*o.e);
  const auto was = cuts(*o.e);
  // A directory with a file in it takes the place of tl3's file. The dry runs still pass, so the
  // failure comes at tl3's real step, after tl1 and tl2 have made theirs.
  std::filesystem::remove(o.d / "timelines/tl3.json");
  spit(o.d / "timelines/tl3.json/blocked", "");

  auto removed = o.e->RemoveMedia({"s1"}, "", "Remove interview");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(),
            "Changes to \u201cThree\u201d couldn't be saved: Is a directory");
  EXPECT_EQ(cuts(*o.e), was);
  // Undoing adds a revision instead of going back to the old one: 1 is layOut, 2 the removal, 3
  // its undo.
  EXPECT_EQ(o.e->Rev("tl1"), 3) << "the removal's step and its undo";
  EXPECT_EQ(o.e->Rev("tl2"), 3);
  EXPECT_EQ(o.e->Rev("tl3"), 1);
  EXPECT_NE(o.e->Src().find("s1"), nullptr);
}

// An edit landing on a timeline between the removal's steps is not undone
// when the removal fails later and undoes its own steps.
TEST(MediaRemoval, ARollbackLeavesAnEditMadeMeanwhileAlone) {
  struct failure {
    const char* name;
    bool blockLast;       // the last timeline's file can't be written
    const char* edited;   // the source the edit meanwhile puts on One
    const char* message;  // how the removal fails
  };
  // The two cases reach the two places where RemoveMedia undoes its steps: a real Apply that
  // fails, and removeSources refusing a source that is in use again.
  const std::vector<failure> failures = {
      {"the last step can't be saved", true, "s2",
       "Changes to \u201cThree\u201d couldn't be saved: Is a directory"},
      {"a clip of the source lands meanwhile", false, "s1", "s1 is used in One"},
  };
  for (const failure& f : failures) {
    SCOPED_TRACE(f.name);
    // Whether the edit lands between the steps is up to the threads: try
    // until it has.
    int between = 0;
    for (int attempt = 0; attempt < 40 && between == 0; ++attempt) {
      Binned o;
      layOut(*o.e);
      const auto was = cuts(*o.e);
      if (f.blockLast) {
        std::filesystem::remove(o.d / "timelines/tl3.json");
        spit(o.d / "timelines/tl3.json/blocked", "");
      }
      const int64_t base = o.e->Rev("tl1");
      // Ends the editor's wait when the removal is over and tl1 still stands at its first
      // revision; without it the join could hang.
      std::atomic<bool> over{false};
      std::atomic<int64_t> landed{0};
      // tl1 moving off base is the sign that the removal's step landed there. The edit goes in at
      // 150, past the clips of layOut.
      std::thread editor([&] {
        while (o.e->Rev("tl1") == base && !over) std::this_thread::yield();
        auto r = o.e->Apply("tl1", requestOf({insertOp(150, 10, 0, f.edited)}));
        if (r && r->status == Outcome::ok) landed = r->new_revision;
      });
      auto removed = o.e->RemoveMedia({"s1"}, "", "Remove interview");
      over = true;
      editor.join();
      // The removal's step on tl1 is base + 1, so an edit right after it is base + 2. Had the
      // rollback come first, its undo would hold base + 2 and the edit base + 3, and the attempt
      // would show nothing.
      if (landed != base + 2) continue;
      ++between;
      ASSERT_FALSE(removed);
      EXPECT_EQ(removed.error().message(),
                std::string(f.message) +
                    "; the clips stay deleted on \u201cOne\u201d: it was edited since");
      EXPECT_EQ(o.e->Rev("tl1"), base + 2) << "nothing undone on One";
      EXPECT_THAT(cut(*o.e, "tl1"),
                  ElementsAre("s2 V1 50+50", fmt::format("{} V1 150+10", f.edited)));
      EXPECT_EQ(cut(*o.e, "tl2"), was.at("tl2"));
      EXPECT_EQ(cut(*o.e, "tl3"), was.at("tl3"));
      EXPECT_NE(o.e->Src().find("s1"), nullptr);
    }
    EXPECT_GT(between, 0) << "the edit never landed between the removal's steps";
  }
}

TEST(MediaRemoval, RestoreMediaUndoesTheStepsOfTimelinesNotEditedSince) {
  Binned o;
  layOut(*o.e);
  const auto was = cuts(*o.e);
  ASSERT_TRUE(o.e->RemoveMedia({"s1"}, "V1", "Remove interview"));
  auto restored = o.e->RestoreMedia({"s1"});
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_THAT(*restored, ElementsAre("tl1", "tl2", "tl3"));
  EXPECT_EQ(cuts(*o.e), was);
  EXPECT_THAT(o.e->Project()->bins[1].sources, ElementsAre("s3", "s1"));

  ASSERT_TRUE(o.e->RemoveMedia({"s1"}, "V1", "Remove interview"));
  // The second removal is revision 4 on tl2 and this edit 5. RestoreMedia compares the step it
  // wrote down, 4, with the newest, 5, and leaves the timeline alone.
  applyOK(*o.e, "tl2", requestOf({insertOp(100, 10, 0, "s2")}));
  restored = o.e->RestoreMedia({"s1"});
  ASSERT_TRUE(restored);
  EXPECT_THAT(*restored, ElementsAre("tl1", "tl3"));
  EXPECT_EQ(cut(*o.e, "tl1"), was.at("tl1"));
  EXPECT_THAT(cut(*o.e, "tl2"), ElementsAre("s2 V1 0+40", "s2 V1 100+10", "s2 V2 40+20"))
      << "the edited timeline keeps its clips removed";
  EXPECT_NE(o.e->Src().find("s1"), nullptr);

  restored = o.e->RestoreMedia({"s1"});
  ASSERT_TRUE(restored);
  EXPECT_THAT(*restored, IsEmpty()) << "a step is undone once";
  // layOut 1, removal 2, undo 3, removal 4, undo 5: the last RestoreMedia added none.
  EXPECT_EQ(o.e->Rev("tl1"), 5);
}

TEST(MediaRemoval, MediaNoClipUsesGoesAndComesBackAlone) {
  Binned o;
  layOut(*o.e);
  auto removed = o.e->RemoveMedia({"s3"}, "V1", "Remove song");
  ASSERT_TRUE(removed);
  EXPECT_THAT(*removed, IsEmpty());
  for (const std::string& id : kTimelines) EXPECT_EQ(o.e->Rev(id), 1) << id;
  EXPECT_EQ(o.e->Src().find("s3"), nullptr);
  auto restored = o.e->RestoreMedia({"s3"});
  ASSERT_TRUE(restored);
  EXPECT_THAT(*restored, IsEmpty());
  EXPECT_NE(o.e->Src().find("s3"), nullptr);
  // s9 was not taken out at any time, which is an error, unlike asking again for media that has
  // already been put back.
  EXPECT_EQ(o.e->RestoreMedia({"s9"}).error().message(), "there is nothing of those to put back");
}

}  // namespace
}  // namespace tulvo::engine
