/*
 * Drives proposals through their whole life on a small timeline: they are begun, extended,
 * truncated, refitted, kept or discarded while live edits land beneath them. Most cases act
 * through the engine and then compare the copies it hands out with the saved files, the queued
 * events and the listed problems. Reopening the engine on the same folder shows what survives in
 * the files alone. The cases on misfit kinds, spans and batch cutting need no engine and call
 * those functions directly. Subscriptions are taken after the setup steps, so a drained queue
 * holds only the events of the calls under test.
 */
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/proposal_fixture_test.h"
#include "internal/engine/session/same.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine::testing {
namespace {

// Gives the raw text of a proposal's file, so that tests can compare it byte for byte with the
// record's JSON.
std::string fileOf(const TempDir& d, const std::string& id) {
  return slurp(d / ("proposals/" + id + ".json"));
}

TEST_F(ProposalTest, BeginWithoutOpsLaysTheLiveCut) {
  Proposal p = begin({});
  EXPECT_EQ(p.id, "p1");
  EXPECT_EQ(p.status, "open");
  ASSERT_TRUE(p.after);
  EXPECT_TRUE(sameCut(*p.after, *e->Get(tl)->timeline));
  EXPECT_TRUE(p.made.empty());
  EXPECT_TRUE(p.batches.empty());
  // The id counter is fixed at the live timeline's even though no command has needed an id yet.
  EXPECT_EQ(p.mint, e->Get(tl)->timeline->next);
}

TEST_F(ProposalTest, FileHoldsTheRecordAndReopensTheSame) {
  Proposal p = begin({});
  Proposed got = propose(p.id, {insertOp(100, 20), markerOp(10, "look")});
  ASSERT_EQ(got.result.status, Outcome::ok) << got.result.error;
  ASSERT_TRUE(got.proposal);
  // This refers into the copy held by the result, so it stays valid after the engine is reopened
  // below.
  const Proposal& now = *got.proposal;
  ASSERT_EQ(now.batches.size(), 1u);
  // Both commands were proposed together and form one batch, so there is one label, which counts
  // the second command as "1 more", and one step that repeats it.
  EXPECT_TRUE(now.batches[0].label.ends_with(" and 1 more")) << now.batches[0].label;
  EXPECT_EQ(now.steps, std::vector<std::string>{now.batches[0].label});
  EXPECT_EQ(now.made.size(), 2u);
  // Proposing makes no live revision, so the field stays at zero.
  EXPECT_FALSE(got.result.new_revision);

  const std::string saved = fileOf(dir, p.id);
  EXPECT_EQ(saved, jsonform::toJSON(*e->Proposal(p.id)));
  // The field order is part of the format. The empty agent is left out, which is why the label
  // follows directly after "by".
  EXPECT_TRUE(
      saved.starts_with(R"({"id":"p1","timeline":")" + tl +
                        R"(","run":"r1","by":"agent","label":"Agent","status":"open","ops":[)"))
      << saved;
  EXPECT_EQ(saved.find('\n'), std::string::npos);

  const std::string before = jsonform::toJSON(*now.after);
  reopen();
  auto back = e->Proposal(p.id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, "open");
  EXPECT_EQ(back->made, now.made);
  EXPECT_EQ(jsonform::toJSON(*back->after), before);
  EXPECT_EQ(e->Proposals(tl, false).size(), 1u);
}

TEST_F(ProposalTest, LaterBatchesFindTheIdsEarlierOnesMade) {
  Proposal p = begin({insertOp(100, 20)});
  const std::string made = p.made.at(0);
  // A live edit between the batches takes none of the proposal's ids.
  applyOK(*e, tl, requestOf({insertOp(0, 10)}));
  EXPECT_EQ(clip(*e->Get(tl)->timeline, made), nullptr);
  // The second batch names a clip that exists only in the proposal. It resolves because laying the
  // first batch again gives the clip the same id, even after the live insert.
  Proposed got = propose(p.id, {moveOp(made, 400)});
  ASSERT_EQ(got.result.status, Outcome::ok) << got.result.error;
  EXPECT_EQ(got.proposal->status, "open");
  ASSERT_NE(clip(*got.proposal->after, made), nullptr);
  EXPECT_EQ(clip(*got.proposal->after, made)->at, 400);
  reopen();
  EXPECT_EQ(clip(*e->Proposal(p.id)->after, made)->at, 400);
}

// A counter fixed at 0 looks like one that was not fixed, and a zero mint is left out of the file
// as well. The separate minted flag tells them apart, so this case starts from a timeline whose
// counter is 0 and ends with a reopen.
TEST_F(ProposalTest, ACounterFixedAtNoughtKeepsTheIdsItMade) {
  auto fresh = e->NewTimeline("Empty", "");
  ASSERT_TRUE(fresh);
  const std::string empty = (*fresh)->id;
  ASSERT_EQ((*fresh)->next, 0);
  auto p = e->Begin(empty, "Agent", "agent", "r1", {insertOp(0, 20)}, false, "");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->made.size(), 1u);
  const std::string made = p->made[0];
  // Checks that the proposal is open, has made the same single id and holds that clip at the given
  // place. A failed ASSERT in here leaves only the lambda, not the test.
  const auto holds = [&](int64_t at) {
    auto now = e->Proposal(p->id);
    ASSERT_TRUE(now);
    ASSERT_EQ(now->status, "open") << now->hint;
    EXPECT_EQ(now->made, std::vector<std::string>{made});
    ASSERT_TRUE(now->after);
    const Clip* c = clip(*now->after, made);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->at, at);
  };

  // The live timeline's counter moves past the proposal's first id.
  applyOK(*e, empty, requestOf({insertOp(0, 10), insertOp(0, 10)}));
  ASSERT_GT(e->Get(empty)->timeline->next, 1);
  holds(0);
  ProposeRequest req;
  req.proposal = p->id;
  req.by = "agent";
  req.ops = {moveOp(made, 400)};
  auto got = e->Propose(empty, std::move(req));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->result.status, Outcome::ok) << got->result.error;
  holds(400);
  applyOK(*e, empty, requestOf({markerOp(5, "live")}));
  holds(400);
  reopen();
  holds(400);
}

TEST_F(ProposalTest, ALiveEditBesideAProposalSkipsIdsPastTheCounter) {
  // Ids the counter has not reached, as a file written elsewhere holds them.
  Timeline t;
  t.fps = 25;
  for (const char* id : {"V1", "A1"})
    t.tracks.push_back(Track{.id = id, .kind = id[0] == 'V' ? "video" : "audio", .name = id});
  // The clips cover 0 to 10 and 10 to 20, so they touch without overlapping.
  for (const auto& [id, at] : {std::pair{"c1", 0}, {"c4", 10}}) {
    Clip c;
    c.id = id;
    c.track = "V1";
    c.src = "s1";
    c.at = at;
    c.len = 10;
    t.clips.push_back(c);
  }
  t.markers.push_back(Marker{.id = "m6", .at = 3});
  // The counter stands at 1 while c4 and m6 already exist, so counting up alone would run into
  // both.
  t.next = 1;
  const std::string odd = e->NewTimelineFrom("Odd", t)->id;
  auto p = e->Begin(odd, "Agent", "agent", "r1", {insertOp(100, 10)}, false, "");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->made, std::vector<std::string>{"c2"});

  // Counting on from 1, c2 belongs to the proposal, so the first insert gets c3. c4 exists, so the
  // second gets c5. The marker then passes over m6 and gets m7, since clips and markers draw on
  // one counter.
  applyOK(*e, odd, requestOf({insertOp(50, 10), insertOp(60, 10), markerOp(7, "live")}));
  const auto cur = e->Get(odd)->timeline;
  std::set<std::string> clips, markers;
  for (const Clip& c : cur->clips) clips.insert(c.id);
  for (const Marker& m : cur->markers) markers.insert(m.id);
  EXPECT_EQ(clips, (std::set<std::string>{"c1", "c3", "c4", "c5"}));
  EXPECT_EQ(markers, (std::set<std::string>{"m6", "m7"}));
  auto now = e->Proposal(p->id);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->status, "open");
  EXPECT_EQ(now->made, std::vector<std::string>{"c2"});
}

// Naming a kept, a discarded or an unknown proposal is not refused: the commands go into a new
// open one, and the named one keeps its status.
TEST_F(ProposalTest, ProposeNamingAnUnusableProposalMakesANewOne) {
  Proposal kept = begin({insertOp(100, 10)});
  ASSERT_EQ(e->Keep(kept.id, "")->status, Outcome::ok);
  Proposal thrown = begin({insertOp(100, 10)});
  ASSERT_TRUE(e->Discard(thrown.id, ""));
  for (const std::string& named : {kept.id, thrown.id, std::string("p99")}) {
    Proposed got = propose(named, {markerOp(1, "m")});
    ASSERT_TRUE(got.proposal);
    EXPECT_NE(got.proposal->id, named);
    EXPECT_EQ(got.proposal->status, "open");
  }
  EXPECT_EQ(e->Proposal(kept.id)->status, "kept");
  EXPECT_EQ(e->Proposal(thrown.id)->status, "discarded");
}

TEST_F(ProposalTest, DryRunChangesNothing) {
  Proposal p = begin({});
  // Subscribed after the proposal was begun, so the queue must stay empty unless the dry run
  // itself sends something.
  auto sub = e->Subscribe();
  const std::string saved = fileOf(dir, p.id);
  ProposeRequest req;
  req.proposal = p.id;
  req.ops = {insertOp(100, 20)};
  req.dry_run = true;
  auto got = e->Propose(tl, req);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->result.status, Outcome::ok);
  ASSERT_TRUE(got->result.timeline);
  // The trial result holds the two live clips and the inserted one, while the stored proposal
  // still has no commands.
  EXPECT_EQ(got->result.timeline->clips.size(), 3u);
  EXPECT_TRUE(e->Proposal(p.id)->ops.empty());
  EXPECT_EQ(fileOf(dir, p.id), saved);
  EXPECT_TRUE(drain(*sub.queue).empty());
  // With no proposal named, a real call would make one. The dry run returns none, and the list
  // still holds just the first.
  req.proposal.clear();
  EXPECT_FALSE(e->Propose(tl, req)->proposal);
  EXPECT_EQ(e->Proposals("", true).size(), 1u);
}

TEST_F(ProposalTest, ProposeRefusals) {
  // An unknown timeline fails the call itself. Bad commands instead come back as a value whose
  // result carries the error.
  EXPECT_FALSE(e->Propose("tl9", ProposeRequest{.ops = {insertOp(0, 5)}}));
  auto none = e->Propose(tl, ProposeRequest{});
  EXPECT_EQ(none->result.error, "no ops");
  auto bad = e->Propose(tl, ProposeRequest{.ops = {markerOp(0, "a"), moveOp("c99", 5)}});
  EXPECT_EQ(bad->result.status, Outcome::error);
  // The index counts from zero, so 1 points at the move of the missing clip. The valid marker
  // before it is not kept either: no proposal is left behind.
  EXPECT_EQ(bad->result.op_index, 1);
  EXPECT_TRUE(e->Proposals("", true).empty());
}

TEST_F(ProposalTest, KeepingOneOfTwoRelaysTheOtherFirst) {
  Proposal a = begin({insertOp(100, 10)}, false, "A");
  Proposal b = begin({moveOp(second, 300)}, false, "B");
  const auto before = e->Get(tl)->timeline;
  auto sub = e->Subscribe();
  auto kept = e->Keep(a.id, "");
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->status, Outcome::ok) << kept->error;
  EXPECT_EQ(kept->new_revision, kept->revision + 1);

  // The order matters to listeners: first the live timeline, then the other proposal laid over the
  // new revision, and last the kept one. By then everything that depends on the new revision has
  // been announced.
  std::vector<Event> events = drain(*sub.queue);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, "timeline");
  EXPECT_EQ(events[0].by, "agent");
  EXPECT_EQ(events[1].proposal, b.id);
  EXPECT_EQ(events[2].proposal, a.id);
  // Keep was called with an empty name, which is reported as "you", while the timeline event names
  // the proposal's author.
  EXPECT_EQ(events[2].by, "you");

  EXPECT_EQ(e->Proposal(b.id)->revision, kept->new_revision);
  Proposal now = *e->Proposal(a.id);
  EXPECT_EQ(now.kept_revision, kept->new_revision);
  // Once kept, the proposal drops its laid timeline and its made ids, since its commands are now
  // part of the live timeline.
  EXPECT_FALSE(now.after);
  EXPECT_TRUE(now.made.empty());
  EXPECT_EQ(e->Keep(a.id, "")->error, "This proposal is kept");
  EXPECT_TRUE(e->Discard(a.id, "").error().message() == "already kept; undo it instead");

  // One step: one undo takes it all back and marks it undone.
  auto undone = e->Undo(tl, "");
  ASSERT_EQ(undone->status, Outcome::ok);
  EXPECT_TRUE(sameCut(*e->Get(tl)->timeline, *before));
  EXPECT_EQ(e->Proposal(a.id)->status, "undone");
  // An undone proposal still counts as kept here, so discarding it is refused with the same
  // message. The redo below can then mark it kept again.
  EXPECT_EQ(e->Discard(a.id, "").error().message(), "already kept; undo it instead");
  ASSERT_EQ(e->Redo(tl, "")->status, Outcome::ok);
  EXPECT_EQ(e->Proposal(a.id)->status, "kept");
}

TEST_F(ProposalTest, StaleProposalNamesItsMisfitsAndKeepAnswersTheStoredError) {
  Proposal p = begin({moveOp(second, 300)});
  ASSERT_EQ(p.status, "open");
  // Deleting the clip that the proposal moves leaves its only command without a target.
  applyOK(*e, tl, requestOf({deleteOp(second)}));
  Proposal stale = *e->Proposal(p.id);
  EXPECT_EQ(stale.status, "stale");
  EXPECT_EQ(stale.error, "The timeline changed under it, so it no longer fits");
  EXPECT_NE(stale.hint.find(second), std::string::npos) << stale.hint;
  EXPECT_FALSE(stale.after);
  EXPECT_FALSE(stale.effects);
  ASSERT_EQ(stale.misfits.size(), 1u);
  EXPECT_EQ(stale.misfits[0].kind, "gone");
  EXPECT_EQ(stale.misfits[0].clip, "interview");
  // The reason is shown without the "op" prefix that names the position of the failing command.
  EXPECT_EQ(stale.misfits[0].why.find("op "), std::string::npos) << stale.misfits[0].why;

  const std::string saved = fileOf(dir, p.id);
  // Keeping a stale proposal answers with the error and hint already stored on it. It makes no
  // revision and leaves the file as it was.
  auto kept = e->Keep(p.id, "");
  EXPECT_EQ(kept->status, Outcome::error);
  EXPECT_EQ(kept->error, stale.error);
  EXPECT_EQ(kept->hint, stale.hint);
  EXPECT_EQ(kept->revision, 0);
  EXPECT_EQ(fileOf(dir, p.id), saved);

  // Undoing the delete opens it again by itself.
  ASSERT_EQ(e->Undo(tl, "")->status, Outcome::ok);
  EXPECT_EQ(e->Proposal(p.id)->status, "open");
}

TEST_F(ProposalTest, RefitKeepsTheBatchesThatStillFit) {
  Proposal p = begin({insertOp(100, 10)});
  propose(p.id, {moveOp(second, 300)}, "Move it");
  applyOK(*e, tl, requestOf({deleteOp(second)}));
  ASSERT_EQ(e->Proposal(p.id)->status, "stale");
  // Only the batch that moves the deleted clip is dropped and returned. The insert does not depend
  // on that clip, so it stays and the proposal opens again.
  auto dropped = e->Refit(p.id);
  ASSERT_TRUE(dropped);
  ASSERT_EQ(dropped->size(), 1u);
  EXPECT_EQ((*dropped)[0].label, "Move it");
  EXPECT_EQ((*dropped)[0].kind, "gone");
  EXPECT_EQ((*dropped)[0].clip, "interview");
  Proposal now = *e->Proposal(p.id);
  EXPECT_EQ(now.status, "open");
  EXPECT_EQ(now.ops.size(), 1u);
  EXPECT_EQ(now.steps, std::vector<std::string>{"Agent"});
  // An open one refits to nothing and sends no event.
  auto sub = e->Subscribe();
  EXPECT_TRUE(e->Refit(p.id)->empty());
  EXPECT_TRUE(drain(*sub.queue).empty());
  // With nothing left to drop, this comes down to a plain keep, after which refitting is refused.
  auto kept = e->KeepFitting(p.id, "");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->result.status, Outcome::ok);
  EXPECT_EQ(e->Refit(p.id).error().message(), "the proposal is kept");
}

TEST_F(ProposalTest, LockedTrackUnderItGivesLockedMisfits) {
  Proposal p = begin({insertOp(100, 10)}, false, "Insert");
  const std::string made = p.made.at(0);
  propose(p.id, {moveOp(second, 300)}, "Move");
  // This batch moves a clip that the first batch makes, so it depends on that batch as well as on
  // the track.
  propose(p.id, {moveOp(made, 500)}, "Move mine");
  // Locking V1 under it breaks every batch, the one that made the clip too.
  applyOK(*e, tl, requestOf({lockOp("V1")}));
  Proposal stale = *e->Proposal(p.id);
  ASSERT_EQ(stale.status, "stale");
  ASSERT_FALSE(stale.misfits.empty());
  EXPECT_EQ(stale.misfits[0].kind, "locked");
}

TEST(MisfitKind, ByTheWordsOfTheFailure) {
  // The kind comes from words inside the message, whatever their case, as "Not Found here" shows.
  // A message with none of the known words falls to "other".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"no clip c9", "gone"},
      {"c3 is gone", "gone"},
      {"track V2 is locked", "locked"},
      {"clips c1 and c2 overlap on V1", "room"},
      {"c1 has no room to slide 4", "room"},
      {"Not Found here", "gone"},
      {"a marker needs a name or a note", "other"},
  };
  for (const auto& [why, kind] : cases) EXPECT_EQ(misfitKind(why), kind) << why;
}

// Batches are counted from the end of the commands. With 5 commands and batches of 2 and 1, the
// first 5 - 3 = 2 commands belong to no batch, so they get index -1 and the proposal's own label.
// The batches then cover 2 to 4 and 4 to 5, with the end left out.
TEST(Spans, CoverTheLastCommands) {
  Proposal p;
  p.label = "own";
  p.by = "agent";
  p.ops.resize(5);
  p.batches = {{.n = 2, .label = "b0"}, {.n = 1, .label = "b1"}};
  auto s = p.spans();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(std::tuple(s[0].index, s[0].from, s[0].to, s[0].batch.label),
            std::tuple(-1L, 0ul, 2ul, std::string("own")));
  EXPECT_EQ(std::tuple(s[1].index, s[1].from, s[1].to), std::tuple(0L, 2ul, 4ul));
  EXPECT_EQ(std::tuple(s[2].index, s[2].from, s[2].to), std::tuple(1L, 4ul, 5ul));

  // The batches now claim 3 commands where only 2 exist. The empty batch gives no span, and the
  // long one is cut to 0 to 2 but keeps its index 1, which is its place in the batch list.
  p.ops.resize(2);
  p.batches = {{.n = 0, .label = "empty"}, {.n = 3, .label = "long"}};
  s = p.spans();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(std::tuple(s[0].index, s[0].from, s[0].to), std::tuple(1L, 0ul, 2ul));
}

// Batches of 1, 2 and 3 cover 6 commands. A cut at 4 leaves 1 + 2 + 1, shortening the last; a cut
// at 3 falls on a boundary, so the third batch goes entirely instead of staying with zero
// commands.
TEST(TruncateBatches, KeepsTheBatchesBeforeTheCut) {
  const struct {
    size_t count;
    std::vector<int64_t> left;
  } cases[] = {{0, {}}, {6, {1, 2, 3}}, {4, {1, 2, 1}}, {3, {1, 2}}, {2, {1, 1}}};
  for (const auto& c : cases) {
    Proposal p;
    p.ops.resize(6);
    p.batches = {{.n = 1}, {.n = 2}, {.n = 3}};
    p.truncateBatches(c.count);
    std::vector<int64_t> left;
    for (const Batch& b : p.batches) left.push_back(b.n);
    EXPECT_EQ(left, c.left) << c.count;
  }
}

TEST_F(ProposalTest, TruncateDiscardAndNaming) {
  Proposal p = begin({insertOp(100, 10), markerOp(3, "a"), markerOp(4, "b")});
  // The count may not exceed the number of commands; 0 is allowed and empties the proposal without
  // closing it.
  EXPECT_EQ(e->Truncate(p.id, 4).error().message(), "it has 3 ops");
  EXPECT_EQ(e->Truncate("p9", 0).error().message(), "no such proposal");
  ASSERT_TRUE(e->Truncate(p.id, 0));
  Proposal cut = *e->Proposal(p.id);
  EXPECT_TRUE(cut.ops.empty());
  EXPECT_TRUE(cut.batches.empty());
  EXPECT_EQ(cut.status, "open");
  EXPECT_TRUE(sameCut(*cut.after, *e->Get(tl)->timeline));

  // Names are trimmed, and one that is blank after trimming leaves the old label in place.
  e->NameProposal(p.id, "  Tighter  ");
  EXPECT_EQ(e->Proposal(p.id)->label, "Tighter");
  e->NameProposal(p.id, "   ");
  EXPECT_EQ(e->Proposal(p.id)->label, "Tighter");
  // Repeats are dropped both within one call and against what is already stored, and the order of
  // first mention is kept.
  e->AddMedia(p.id, {"g1", "g2", "g1"});
  e->AddMedia(p.id, {"g2", "g3"});
  EXPECT_EQ(e->Proposal(p.id)->media, (std::vector<std::string>{"g1", "g2", "g3"}));

  auto sub = e->Subscribe();
  ASSERT_TRUE(e->Discard(p.id, "agent"));
  // Discarding a second time succeeds too, and the two calls together send two events.
  ASSERT_TRUE(e->Discard(p.id, ""));
  EXPECT_EQ(drain(*sub.queue).size(), 2u);
  EXPECT_EQ(e->Truncate(p.id, 0).error().message(), "the proposal is discarded");
  EXPECT_TRUE(e->Proposals(tl, false).empty());
  EXPECT_EQ(e->Proposals(tl, true).size(), 1u);
  // Discarding changes the status but leaves the file on disk.
  EXPECT_TRUE(there(dir / "proposals/p1.json"));
}

TEST_F(ProposalTest, HandsOutCopies) {
  Proposal p = begin({insertOp(100, 10)});
  auto listed = e->Proposals(tl, false);
  auto got = e->Proposal(p.id);
  propose(p.id, {markerOp(2, "x")});
  // Both the listed and the single copy were taken before the second batch, so neither may show
  // it.
  EXPECT_EQ(listed.at(0).ops.size(), 1u);
  EXPECT_EQ(got->ops.size(), 1u);
  EXPECT_EQ(e->Proposal(p.id)->ops.size(), 2u);
}

// The list runs from newest to oldest and leaves the draft out; the draft appears only in the
// drafts of its timeline.
TEST_F(ProposalTest, ListsNewestFirstAndDraftsApart) {
  Proposal a = begin({});
  Proposal d = begin({}, true);
  Proposal b = begin({});
  auto list = e->Proposals("", false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, b.id);
  EXPECT_EQ(list[1].id, a.id);
  auto drafts = e->Drafts(tl);
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].id, d.id);
}

TEST_F(ProposalTest, NewIdsSkipTheTableAndTheFilesOnDisk) {
  Proposal kept;
  kept.timeline = tl;
  kept.status = "discarded";
  for (const char* id : {"p1", "p2", "p5"}) {
    kept.id = id;
    spit(dir / ("proposals/" + std::string(id) + ".json"), jsonform::toJSON(kept));
  }
  reopen();
  // The gap at p3 is not filled. The next id is p4, and the one after it passes over p5, which is
  // taken, to p6.
  EXPECT_EQ(begin({}).id, "p4");
  EXPECT_EQ(begin({}).id, "p6");
}

// Each of the three files fails to load in its own way: broken JSON, a timeline the engine does
// not have, and an id that does not match the file name. None is listed, yet all three names stay
// taken, so the next proposal is p4.
TEST_F(ProposalTest, UnreadableAndForeignFilesAreNeverOverwritten) {
  spit(dir / "proposals/p1.json", "{not json");
  Proposal foreign;
  foreign.id = "p2";
  foreign.timeline = "tl9";
  foreign.status = "open";
  spit(dir / "proposals/p2.json", jsonform::toJSON(foreign));
  foreign.id = "p.3";
  foreign.timeline = tl;
  spit(dir / "proposals/p3.json", jsonform::toJSON(foreign));
  reopen();
  EXPECT_TRUE(e->Proposals("", true).empty());
  auto problems = e->Problems();
  auto names = [&](const std::string& f) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& m) { return m.find(f) != std::string::npos; });
  };
  EXPECT_TRUE(names("proposals/p1.json"));
  EXPECT_TRUE(names("proposals/p3.json"));
  EXPECT_EQ(begin({}).id, "p4");
  EXPECT_EQ(slurp(dir / "proposals/p1.json"), "{not json");
}

TEST_F(ProposalTest, KeptFilesLoadWithoutLaying) {
  Proposal p = begin({insertOp(100, 10)});
  ASSERT_EQ(e->Keep(p.id, "")->status, Outcome::ok);
  const std::string saved = fileOf(dir, p.id);
  // Opening must not write a kept proposal's file again, so its text is compared with the text
  // saved before.
  reopen();
  EXPECT_EQ(e->Proposal(p.id)->status, "kept");
  EXPECT_EQ(fileOf(dir, p.id), saved);
}

TEST_F(ProposalTest, DeletingTheTimelineRemovesItsProposals) {
  Proposal p = begin({});
  ASSERT_TRUE(e->Delete(tl));
  EXPECT_FALSE(e->Proposal(p.id));
  EXPECT_FALSE(there(dir / "proposals/p1.json"));
  // Bringing the timeline back does not bring back its proposals, because their files were removed
  // with it.
  ASSERT_TRUE(e->Undelete(tl));
  EXPECT_FALSE(e->Proposal(p.id));
}

TEST_F(ProposalTest, FailedSaveIsAProblemUntilTheNextSave) {
  Proposal p = begin({});
  std::filesystem::remove_all(dir / "proposals");
  spit(dir / "proposals", "x");  // a file where the folder should be
  // Naming still takes effect in memory when the save fails. The failure shows up only in the list
  // of problems, under the new name.
  e->NameProposal(p.id, "Named");
  auto problems = e->Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].starts_with("The proposal \u201cNamed\u201d couldn't be saved: "))
      << problems[0];
  // With the blocking file gone, the next save has to make the folder again before it can write.
  std::filesystem::remove(dir / "proposals");
  e->NameProposal(p.id, "Again");
  EXPECT_TRUE(e->Problems().empty());
}

// A live commit lands although the files of the proposals it moves on
// can't be written, and the next commit that writes them clears the
// problem.
TEST_F(ProposalTest, ALiveCommitLandsWhenItsProposalsCantBeSaved) {
  const Proposal p = begin({insertOp(300, 10)});
  std::filesystem::remove_all(dir / "proposals");
  spit(dir / "proposals", "x");  // a file where the folder should be
  auto r = e->Apply(tl, requestOf({markerOp(5, "live")}));
  ASSERT_TRUE(r) << r.error().message();
  // The commit itself reports success; the proposal's failed save is listed apart as a problem.
  EXPECT_EQ(r->status, Outcome::ok);
  EXPECT_EQ(e->Get(tl)->rev, r->new_revision);
  auto problems = e->Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].starts_with("The proposal \u201cAgent\u201d couldn't be saved: "))
      << problems[0];
  std::filesystem::remove(dir / "proposals");
  // Another live edit lays the proposal again and writes its file, which clears the problem
  // without any call on the proposal itself.
  applyOK(*e, tl, requestOf({markerOp(6, "live")}));
  EXPECT_TRUE(e->Problems().empty());
  EXPECT_EQ(slurp(dir / ("proposals/" + p.id + ".json")), jsonform::toJSON(*e->Proposal(p.id)));
}

// Commands added while proposals/ can't be made reach the file the next
// live commit writes.
TEST_F(ProposalTest, CommandsAddedWhileTheFolderIsMissingReachTheNextWrite) {
  const Proposal p = begin({insertOp(300, 10)});
  std::filesystem::remove_all(dir / "proposals");
  spit(dir / "proposals", "x");  // a file where the folder should be
  // The added command is held in memory although its save fails, so the later write must carry
  // both commands.
  propose(p.id, {markerOp(7, "added")});
  ASSERT_EQ(e->Proposal(p.id)->ops.size(), 2u);
  std::filesystem::remove(dir / "proposals");
  applyOK(*e, tl, requestOf({markerOp(5, "live")}));
  EXPECT_EQ(fileOf(dir, p.id), jsonform::toJSON(*e->Proposal(p.id)));
  reopen();
  EXPECT_EQ(e->Proposal(p.id)->ops.size(), 2u);
}

// A live commit whose files fail sets the timeline back, and the proposals
// it moved on are laid over the record that stands, as a fresh laying
// lays them, in memory and in their files.
TEST_F(ProposalTest, AFailedLiveCommitLeavesItsProposalsOverWhatStands) {
  const std::vector<std::string> ids = {begin({insertOp(300, 10)}).id,
                                        begin({moveOp(second, 200)}, false, "Mover").id};
  const int64_t rev = e->Get(tl)->rev;
  const auto path = dir / ("timelines/" + tl + ".json");
  // A folder with a file in it takes the place of the timeline's file, so writing that file fails.
  std::filesystem::remove(path);
  spit(path + "/blocked", "");
  // Had this edit stood, the second proposal would be stale, since the clip it moves is deleted.
  // Finding it open afterwards shows that it was laid over the old record again.
  ASSERT_FALSE(e->Apply(tl, requestOf({deleteOp(second), markerOp(5, "live")})));
  ASSERT_EQ(e->Get(tl)->rev, rev);
  // A fork lays the same commands anew, so it serves as the yardstick for the laid timeline and
  // the checks. Each fork is discarded so that the next round starts without it.
  const auto expectFresh = [&] {
    for (const std::string& id : ids) {
      SCOPED_TRACE(id);
      const Proposal p = *e->Proposal(id);
      EXPECT_EQ(p.revision, rev);
      auto fresh = e->Fork(id, "afresh", "", "", false, "");
      ASSERT_TRUE(fresh);
      EXPECT_EQ(p.status, "open");
      EXPECT_EQ(fresh->status, p.status);
      ASSERT_TRUE(p.after && fresh->after);
      EXPECT_EQ(jsonform::toJSON(*p.after), jsonform::toJSON(*fresh->after));
      EXPECT_EQ(jsonform::toJSON(*p.checks), jsonform::toJSON(*fresh->checks));
      ASSERT_TRUE(e->Discard(fresh->id, ""));
    }
  };
  expectFresh();
  for (const std::string& id : ids)
    EXPECT_EQ(fileOf(dir, id), jsonform::toJSON(*e->Proposal(id))) << id;
  std::filesystem::remove_all(path);
  // The timeline's own file was removed above, so it has to be written before the engine is
  // reopened from disk.
  ASSERT_TRUE(e->SaveAll());
  reopen();
  ASSERT_EQ(e->Get(tl)->rev, rev);
  expectFresh();
}

// A cut can land a proposal's file laid over a live step whose own files
// never landed; the open writes it again over what stands, so that it never
// names a revision the timeline then reaches with other content.
TEST_F(ProposalTest, AFileLaidOverAStepThatNeverLandedIsWrittenAgainAtOpen) {
  namespace fs = std::filesystem;
  const std::string id = begin({insertOp(300, 10)}).id;
  const int64_t rev = e->Get(tl)->rev;
  const fs::path kept = dir / "kept";
  // The timeline and its history are copied before the live step, to be put back later as if that
  // step had not reached the disk.
  fs::create_directories(kept);
  fs::copy(dir / "timelines", kept / "timelines", fs::copy_options::recursive);
  fs::copy(dir / ("history/" + tl), kept / "history", fs::copy_options::recursive);
  applyOK(*e, tl, requestOf({deleteOp(second)}));
  ASSERT_EQ(e->Proposal(id)->revision, rev + 1);
  // The engine is closed before its files are swapped, so it neither holds nor writes them
  // meanwhile. The proposal's file is left alone and still names rev + 1.
  e.reset();
  fs::remove_all(dir / "timelines");
  fs::remove_all(dir / ("history/" + tl));
  fs::copy(kept / "timelines", dir / "timelines", fs::copy_options::recursive);
  fs::copy(kept / "history", dir / ("history/" + tl), fs::copy_options::recursive);

  reopen();
  ASSERT_EQ(e->Get(tl)->rev, rev);
  const Proposal p = *e->Proposal(id);
  EXPECT_EQ(p.revision, rev);
  // The two live clips and the inserted one. Laid over the lost step, which deleted a clip, there
  // would be only two.
  EXPECT_EQ(p.after->clips.size(), 3u);
  EXPECT_EQ(fileOf(dir, id), jsonform::toJSON(p));
}

// After the sources change, a live edit lays a proposal again, and its
// checks name the sources as they are then.
TEST_F(ProposalTest, ChecksFollowTheSourcesAfterALiveEdit) {
  const Proposal p = begin({insertOp(300, 10, 0)});
  ASSERT_EQ(p.status, "open") << p.hint;
  Source renamed = projectOf().sources[0];
  // The source keeps its id and changes only its name, so the clip's reference still holds and the
  // name is what can alter the checks.
  renamed.name = "renamed";
  e->AddSources(Bin{.id = "b1"}, {renamed});
  applyOK(*e, tl, requestOf({markerOp(5, "live")}));
  const Proposal after = *e->Proposal(p.id);
  ASSERT_TRUE(after.after && after.checks) << after.status;
  const Sources sources = e->Src();
  // The expected checks are worked out from scratch with the current sources, comparing the live
  // timeline with the laid one.
  const Checks whole = compare(Check(sources, *e->Get(tl)->timeline), Check(sources, *after.after));
  EXPECT_EQ(jsonform::toJSON(*after.checks), jsonform::toJSON(whole));
  // Without a visible difference from the earlier checks, the match above could also hold for
  // checks that ignored the rename.
  EXPECT_NE(jsonform::toJSON(*after.checks), jsonform::toJSON(*p.checks))
      << jsonform::toJSON(*p.checks);
}

}  // namespace
}  // namespace tulvo::engine::testing
