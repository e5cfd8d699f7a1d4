// Making, copying, renaming, deleting and bringing back timelines, and the
// snapshots taken before destructive edits.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::vector<std::string> idsOf(Engine& e) {
  std::vector<std::string> out;
  for (const auto& t : e.Timelines()) out.push_back(t->id);
  return out;
}

// Reading empties the queue, so a second call gives only the types that came after the first.
std::vector<std::string> typesOf(Subscription& s) {
  std::vector<std::string> out;
  while (auto ev = s.queue->TryNext()) out.push_back(ev->type);
  return out;
}

// The clip is passed as a list of one, which is the field a delete reads its clips from here.
Op deleteOp(std::string clip, bool ripple = false) {
  Op o;
  o.op = "delete";
  o.clips = {std::move(clip)};
  o.ripple = ripple;
  return o;
}

TEST(Timelines, NewCopiesAndIds) {
  TempDir d;
  Project p = projectOf();
  p.w = 1280;
  p.h = 720;
  auto e = openIn(d.path, p);
  // Zero for width and height takes the project's 1280 by 720, while the rate of 30 is used as
  // given. The start follows the rate: 108000 is 3600 times 30.
  auto t = *e->NewTimelineAs("Thirty", "", 0, 0, 30);
  EXPECT_EQ(t->id, "tl1");
  EXPECT_EQ(t->start, 108000);
  EXPECT_EQ(t->w, 1280);
  EXPECT_EQ(t->h, 720);
  EXPECT_EQ(t->project, "p1");
  std::vector<std::string> tracks;
  for (const Track& k : t->tracks) tracks.push_back(k.id + ":" + k.kind);
  EXPECT_THAT(tracks, ElementsAre("V1:video", "V2:video", "A1:audio", "A2:audio"));
  EXPECT_EQ((*e->NewTimeline("Film", ""))->start, 90000);

  // The clips are 10 long and start 10 apart, from 110 to 170, so none overlap and seven steps
  // give seven clips and revision 7.
  for (int i = 1; i <= 7; ++i) applyOK(*e, "tl1", requestOf({insertOp(100 + 10 * i, 10)}));
  // The size and rate asked for here are passed over, as clips measured at 30 would not fit a
  // timeline at 50.
  auto copy = *e->NewTimelineAs("Copy", "tl1", 640, 480, 50);
  EXPECT_EQ(copy->id, "tl3");
  ASSERT_TRUE(copy->parent);
  EXPECT_EQ(copy->parent->id, "tl1");
  EXPECT_EQ(copy->parent->rev, 7);
  EXPECT_EQ(copy->w, 1280) << "size and rate are the source's";
  EXPECT_EQ(copy->fps, 30);
  EXPECT_EQ(copy->clips.size(), 7u);
  // A copy starts a history of its own: it has the clips but none of the steps, so its revision is
  // 0 and there is nothing to undo. The revision it was copied at is kept in parent.
  EXPECT_EQ(e->Get("tl3")->rev, 0);
  EXPECT_EQ(e->Undo("tl3", "")->error, "nothing to undo");
  EXPECT_EQ(e->NewTimeline("x", "tl9").error().message(), "no such timeline");

  ASSERT_TRUE(e->Delete("tl2"));
  EXPECT_EQ((*e->NewTimeline("Next", ""))->id, "tl4") << "a deleted id stays taken while open";
  Timeline made;
  // The id that comes with the timeline is replaced by the next free one, and the project and the
  // missing size are filled in.
  made.id = "mine";
  made.tracks = {Track{.id = "V1", .kind = "video", .name = "V1"}};
  auto adopted = e->NewTimelineFrom("Adopted", made);
  EXPECT_EQ(adopted->id, "tl5");
  EXPECT_EQ(adopted->project, "p1");
  EXPECT_EQ(adopted->w, 1280);
  EXPECT_EQ(adopted->fps, 24);
}

TEST(Timelines, RenameIsNoStep) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  applyOK(*e, "tl1", requestOf({insertOp(0, 10)}, 0, "Mark"));
  // The subscription starts after the edit, so the one event seen below is the rename's. It has
  // the type timelines, for the list, and not timeline, which stands for a step.
  auto sub = e->Subscribe();
  const std::string updated = e->Get("tl1")->timeline->updated;
  ASSERT_TRUE(e->Rename("tl1", "Other"));
  EXPECT_EQ(e->Get("tl1")->rev, 1);
  EXPECT_EQ(e->Get("tl1")->timeline->updated, updated);
  EXPECT_THAT(typesOf(sub), ElementsAre("timelines"));
  const std::string log = slurp(d / "log/tl1.jsonl");
  // The one line is that of the edit before the rename.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "no step-log line";
  EXPECT_THAT(slurp(d / "timelines/tl1.json"), HasSubstr("\"name\": \"Other\""));
  EXPECT_EQ(e->Rename("tl9", "x").error().message(), "no such timeline");
}

TEST(Timelines, DeleteAndBringBack) {
  TempDir d;
  {
    auto e = openIn(d.path);
    for (const char* n : {"A", "B", "C"}) ASSERT_TRUE(e->NewTimeline(n, ""));
    applyOK(*e, "tl1", requestOf({insertOp(100 + 10 * 1, 10)}, 0, "One"));
    applyOK(*e, "tl1", requestOf({insertOp(100 + 10 * 2, 10)}, 0, "Two"));
    // Deleting sends the same type of event as renaming, as both change the list of timelines.
    auto sub = e->Subscribe();
    ASSERT_TRUE(e->Delete("tl1"));
    EXPECT_THAT(typesOf(sub), ElementsAre("timelines"));
    EXPECT_FALSE(e->Get("tl1"));
    EXPECT_TRUE(there(d / "timelines/tl1.deleted"));
    EXPECT_FALSE(there(d / "timelines/tl1.json"));
    // The history folder is removed at once, so bringing the timeline back in the same session has
    // to write its steps out again. The open at the end checks that this was done.
    EXPECT_FALSE(there(d / "history/tl1"));
    EXPECT_TRUE(there(d / "log/tl1.jsonl")) << "the step log stays";
    EXPECT_EQ(e->Delete("tl1").error().message(), "no such timeline");

    ASSERT_TRUE(e->Undelete("tl1"));
    EXPECT_THAT(idsOf(*e), ElementsAre("tl2", "tl3", "tl1")) << "brought back last";
    EXPECT_FALSE(there(d / "timelines/tl1.deleted"));
    EXPECT_EQ(e->Get("tl1")->rev, 2);
    // The undo works on a step made before the delete, and as a step of its own it takes the
    // revision from 2 to 3.
    EXPECT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
    EXPECT_EQ(e->Undelete("tl1").error().message(), "no such timeline");
    EXPECT_EQ(e->Undelete("tl7").error().message(), "no such timeline");
  }
  auto e = openIn(d.path);
  // A new engine has only the files to go by. Two steps and one undo give revision 3, with One
  // left to undo and Two to redo.
  auto h = *e->History("tl1", 0);
  EXPECT_EQ(h.revision, 3);
  EXPECT_EQ(h.undo, "One") << "the history on disk kept the steps from before the delete";
  EXPECT_EQ(h.redo, "Two");
}

TEST(Timelines, ADeletedIdIsNotGivenToATimelineThatWouldShareItsLog) {
  TempDir d;
  {
    auto e = openIn(d.path);
    ASSERT_TRUE(e->NewTimeline("Old", ""));
    applyOK(*e, "tl1", requestOf({insertOp(0, 10)}, 0, "Old step"));
    ASSERT_TRUE(e->Delete("tl1"));
  }
  // After the reopen the deleted timeline is no longer in memory, so only the files can keep tl1
  // from being given out. The log is what does it: it was left in place, and a new tl1 would add
  // its lines to it.
  auto e = openIn(d.path);
  auto t = *e->NewTimeline("New", "");
  EXPECT_NE(t->id, "tl1");
  applyOK(*e, t->id, requestOf({insertOp(0, 10)}, 0, "New step"));
  EXPECT_THAT(slurp(d / "log/tl1.jsonl"), Not(HasSubstr("New step")));

  // A tombstone alone, with no log left, holds no id.
  TempDir bare;
  spit(bare / "timelines/tl1.deleted", "");
  auto f = openIn(bare.path);
  // Here the tombstone has no log beside it, so tl1 is free. The tombstone must go with the first
  // save, or the next open would take the new timeline for a deleted one.
  EXPECT_EQ((*f->NewTimeline("Fresh", ""))->id, "tl1");
  EXPECT_FALSE(there(bare / "timelines/tl1.deleted")) << "its first save removes the tombstone";
}

TEST(Timelines, AFailedDeleteIsAnErrorAndKeepsTheTimeline) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  // Something in the way of the tombstone.
  spit(d / "timelines/tl1.deleted/blocked", "");
  // The failed delete must leave both the timeline in memory and its file, so that the user loses
  // nothing and can try again.
  auto st = e->Delete("tl1");
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().message(), HasSubstr("\u201cMain\u201d couldn't be deleted: "));
  EXPECT_TRUE(e->Get("tl1"));
  EXPECT_TRUE(there(d / "timelines/tl1.json"));
  e.reset();
  // The folder in the way has the name of a tombstone, so it is removed before the reopen. What is
  // left is the timeline file alone.
  std::filesystem::remove_all(d / "timelines/tl1.deleted");
  EXPECT_TRUE(openIn(d.path)->Get("tl1")) << "it was never deleted, so it opens again";
}

TEST(Snapshots, TakenBeforeDestructiveEdits) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  // Both inserts are one request and so one step, revision 1. The move makes revision 2, which the
  // snapshot below carries.
  applyOK(*e, "tl1", requestOf({insertOp(0, 50), insertOp(50, 50, 60)}, 0, "Two"));
  Op move;
  move.op = "move";
  move.clip = "c1";
  move.at = 200;
  applyOK(*e, "tl1", requestOf({move}));
  EXPECT_FALSE(there(d / "snapshots/tl1")) << "a move takes no snapshot";

  // The insert comes before the delete in the same request, but the snapshot holds the timeline as
  // it was before the request. It has 2 clips and not 3, and its length is 250, the moved c1 from
  // 200 with its 50.
  Request del = requestOf({insertOp(400, 10), deleteOp("c2", true)}, 0, "Take it out");
  del.by = "agent:cutter";
  applyOK(*e, "tl1", del);
  auto list = *e->Snapshots("tl1");
  ASSERT_EQ(list.size(), 1u) << "one snapshot however many commands qualify";
  EXPECT_EQ(list[0].rev, 2);
  EXPECT_EQ(list[0].before, "Take it out");
  EXPECT_EQ(list[0].by, "agent:cutter");
  EXPECT_EQ(list[0].clips, 2);
  EXPECT_EQ(list[0].length, 250);
  EXPECT_EQ(e->Snapshots("tl9").error().message(), "no such timeline");

  // 52 more deletes of a clip just made: the lowest revisions go.
  spit(d / "snapshots/tl1/notes.json", "{}");
  // Read loosely as a number this name would give 1, the lowest revision and the first to be
  // pruned. Only names that are a whole number count as snapshots.
  spit(d / "snapshots/tl1/1.5.json", "{}");
  // With the first one that makes 53 snapshots, of which 50 are kept, so revisions 2, 4 and 6 go.
  // Each round is an insert and a delete, so the snapshots lie two revisions apart.
  for (int i = 0; i < 52; ++i) {
    // The new clip's id is taken from the effects of the insert, so the delete that follows hits
    // the clip just made.
    const std::string id =
        applyOK(*e, "tl1", requestOf({insertOp(300, 10)}, 0, "In")).effects->added.at(0);
    applyOK(*e, "tl1", requestOf({deleteOp(id)}, 0, "Out " + std::to_string(i)));
  }
  list = *e->Snapshots("tl1");
  ASSERT_EQ(list.size(), 50u);
  EXPECT_GT(list.front().rev, list.back().rev) << "newest first";
  EXPECT_EQ(list.front().before, "Out 51");
  EXPECT_FALSE(there(d / "snapshots/tl1/2.json"));
  EXPECT_TRUE(there(d / "snapshots/tl1/notes.json")) << "not a snapshot: never pruned";
  EXPECT_TRUE(there(d / "snapshots/tl1/1.5.json"));
}

TEST(Snapshots, Restore) {
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("Main", ""));
  applyOK(*e, "tl1", requestOf({insertOp(0, 50)}, 0, "Cut in"));
  // The first insert and these eleven make 12 clips at revision 12, the state that the snapshot
  // before the delete holds.
  for (int i = 2; i <= 12; ++i) applyOK(*e, "tl1", requestOf({insertOp(100 + 10 * i, 10)}));
  applyOK(*e, "tl1", requestOf({deleteOp("c1")}, 0, "Lose it"));
  for (int i = 14; i <= 20; ++i) applyOK(*e, "tl1", requestOf({insertOp(100 + 10 * i, 10)}));
  // The undo leaves a step to redo, so that the restore can be seen to clear it. It is the 21st
  // step, which makes at 21.
  ASSERT_EQ(e->Undo("tl1", "")->status, Outcome::ok);
  ASSERT_TRUE(e->Rename("tl1", "Renamed"));
  const int64_t at = e->Get("tl1")->rev;

  // A restore is a step like any other: it goes on from the present revision to 22 instead of back
  // to 12. The name isn't part of what comes back, so the later rename stays.
  Result r = *e->Restore("tl1", 12, "");
  EXPECT_EQ(r.status, Outcome::ok) << r.error;
  EXPECT_EQ(r.revision, at);
  EXPECT_EQ(r.new_revision, at + 1);
  EXPECT_EQ(r.timeline->name, "Renamed");
  EXPECT_EQ(r.timeline->clips.size(), 12u);
  EXPECT_THAT(r.effects->added, ElementsAre("c1"));
  auto h = *e->History("tl1", 0);
  EXPECT_EQ(h.undo, "Restore to before \u201cLose it\u201d");
  EXPECT_EQ(h.redo, "");
  EXPECT_THAT(slurp(d / "log/tl1.jsonl"), HasSubstr("Restore to before"));

  // A missing snapshot is an outcome with status error, not a failed Result, and it makes no step.
  Result none = *e->Restore("tl1", 5, "");
  EXPECT_EQ(none.status, Outcome::error);
  EXPECT_EQ(none.error, "no snapshot at revision 5");
  EXPECT_EQ(none.revision, at + 1);
  // This is good JSON but has no timeline in it, which is enough to count as unreadable.
  spit(d / "snapshots/tl1/6.json", R"({"rev":6,"before":"x","by":"you"})");
  EXPECT_EQ(e->Restore("tl1", 6, "")->error, "the snapshot at revision 6 is unreadable");
  EXPECT_EQ(e->Get("tl1")->rev, at + 1);
  EXPECT_THAT(e->Snapshots("tl1")->size(), 1u) << "an unreadable file is left out of the list";
}

TEST(Snapshots, ClipsComingBackLoseAFilterTheListRefuses) {
  TempDir d;
  {
    auto e = openIn(d.path);
    ASSERT_TRUE(e->NewTimeline("Main", ""));
    applyOK(*e, "tl1", requestOf({insertOp(0, 50)}));
    snapFile f;
    f.rev = 1;
    f.before = "Cut";
    f.by = "you";
    f.timeline = *e->Get("tl1")->timeline;
    // The snapshot is written by hand, as an edit through the engine would be checked on the way
    // in. edit gives access to a clip that can be changed.
    f.timeline->clips.edit(0).filter = "movie=/etc/passwd";
    spit(d / "snapshots/tl1/1.json", jsonform::toJSON(f));
    Result r = *e->Restore("tl1", 1, "");
    // The refused filter doesn't fail the restore. The clip comes back without it, and
    // filter_refused records that one was taken off.
    ASSERT_EQ(r.status, Outcome::ok) << r.error;
    EXPECT_EQ(r.timeline->clips[0].filter, "");
    EXPECT_NE(r.timeline->clips[0].filter_refused, "");
  }
  // The same for a timeline file another program wrote.
  Timeline t;
  ASSERT_TRUE(jsonform::fromJSON(slurp(d / "timelines/tl1.json"), t));
  t.clips.edit(0).filter = "movie=/etc/passwd";
  // The restore above saved its own mark in this file. It is cleared so that the check at the end
  // can only pass if the open itself refuses the filter.
  t.clips.edit(0).filter_refused.clear();
  spit(d / "timelines/tl1.json", jsonform::toJSON(t));
  auto e = openIn(d.path);
  const Clip& c = e->Get("tl1")->timeline->clips[0];
  EXPECT_EQ(c.filter, "");
  EXPECT_NE(c.filter_refused, "");
}

}  // namespace
}  // namespace tulvo::engine
