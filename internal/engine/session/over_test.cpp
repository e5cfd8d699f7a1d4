/*
 * Tests edits, undo and redo made while a proposal is open, by where each one ends up: result.into
 * says "timeline" or "proposal". SetUp makes a proposal whose one clip the live timeline lacks, so
 * an op on that clip has to join the proposal, while a marker lands live. The undo tests then mix
 * batches in the proposal with live steps and follow which goes first, also after the engine is
 * reopened.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/proposal_fixture_test.h"
#include "internal/engine/session/same.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine::testing {
namespace {

class OverTest : public ProposalTest {
 protected:
  // A proposal that inserts one clip of its own at frame 100.
  void SetUp() override {
    ProposalTest::SetUp();
    p = begin({insertOp(100, 20)});
    mine = p.made.at(0);
  }

  // For edits that must get an answer, even one with an error status. When there is none the test
  // fails, and an empty Proposed lets the caller go on.
  Proposed over(std::vector<Op> ops, const std::string& id = "") {
    Request r = requestOf(std::move(ops));
    auto got = e->ApplyOver(tl, id.empty() ? p.id : id, std::move(r));
    EXPECT_TRUE(got);
    return got ? *got : Proposed{};
  }

  Proposal p;
  // The id of the agent's clip, in the proposal's view at 100 and not on the live timeline.
  std::string mine;
};

TEST_F(OverTest, EditOfTheAgentsClipJoinsTheProposal) {
  const int64_t rev = e->Get(tl)->rev;
  Proposed got = over({moveOp(mine, 300)});
  EXPECT_EQ(got.result.status, Outcome::ok) << got.result.error;
  EXPECT_EQ(got.result.into, "proposal");
  EXPECT_EQ(got.result.revision, rev);
  EXPECT_EQ(got.result.new_revision, rev);
  EXPECT_EQ(e->Get(tl)->rev, rev);
  ASSERT_TRUE(got.result.effects);
  EXPECT_EQ(got.result.effects->moved, std::vector<std::string>{mine});
  ASSERT_TRUE(got.proposal);
  ASSERT_EQ(got.proposal->batches.size(), 2u);
  EXPECT_EQ(got.proposal->batches[1].by, "you");
  EXPECT_EQ(clip(*got.proposal->after, mine)->at, 300);
  EXPECT_EQ(got.proposal->Yours(), 1);
}

// The answer carries the live timeline whichever way the edit went, never
// a clip as the proposal's view has it.
TEST_F(OverTest, AnswersCarryTheLiveTimelineEncodedWhole) {
  for (const auto& [edit, into] :
       std::vector<std::pair<Op, std::string>>{{moveOp(mine, 300), "proposal"},
                                               {markerOp(5, "note"), "timeline"},
                                               {moveOp(mine, 320), "proposal"}}) {
    SCOPED_TRACE(into);
    Proposed got = over({edit});
    ASSERT_EQ(got.result.status, Outcome::ok) << got.result.error;
    EXPECT_EQ(got.result.into, into);
    ASSERT_TRUE(got.result.timeline_json);
    EXPECT_EQ(*got.result.timeline_json, jsonform::toJSON(*e->Get(tl)->timeline));
    // With timeline_json taken away toJSON has to encode the timeline itself; the two texts must
    // not differ.
    Result encodedAgain = got.result;
    encodedAgain.timeline_json.reset();
    EXPECT_EQ(toJSON(got.result), toJSON(encodedAgain));
  }
}

TEST_F(OverTest, OnADraftTheEditIsRefused) {
  Proposal d = begin({insertOp(100, 20)}, true);
  // The clip exists in the draft alone, so the move can't land live and would have to join.
  Proposed got = over({moveOp(d.made.at(0), 300)}, d.id);
  EXPECT_EQ(got.result.status, Outcome::error);
  EXPECT_EQ(got.result.refused, "drafting");
  EXPECT_EQ(got.result.error,
            "Tulvo Edit is changing this right now. Try again when this step lands.");
  EXPECT_EQ(e->Proposal(d.id)->ops.size(), 1u);
}

TEST_F(OverTest, EditThatLeavesTheProposalAloneLandsLive) {
  const int64_t rev = e->Get(tl)->rev;
  Proposed got = over({markerOp(5, "note")});
  EXPECT_EQ(got.result.status, Outcome::ok) << got.result.error;
  EXPECT_EQ(got.result.into, "timeline");
  EXPECT_EQ(got.result.new_revision, rev + 1);
  const auto cur = e->Get(tl)->timeline;
  ASSERT_EQ(cur->markers.size(), 1u);
  EXPECT_EQ(cur->markers[0].by, "you");
  Proposal now = *e->Proposal(p.id);
  EXPECT_EQ(now.status, "open");
  EXPECT_EQ(now.revision, rev + 1);
  EXPECT_EQ(now.made, std::vector<std::string>{mine});
}

TEST_F(OverTest, FailureOnTheViewAnswersItsError) {
  // The clip only the live timeline lacks is fine; one nobody has is not.
  Proposed got = over({markerOp(1, "a"), moveOp("c99", 10)});
  EXPECT_EQ(got.result.status, Outcome::error);
  // Ops count from 0: the marker is 0 and would do by itself, the move of c99 is 1. Neither stays.
  EXPECT_EQ(got.result.op_index, 1);
  EXPECT_EQ(e->Proposal(p.id)->ops.size(), 1u);
}

TEST_F(OverTest, PlainWayForStaleRevisionsAndMissingProposals) {
  applyOK(*e, tl, requestOf({markerOp(9, "live")}));
  // Base revision 1 is behind the marker's, so ApplyOver hands the request to Apply and the move
  // does not reach the proposal.
  Request r = requestOf({moveOp(mine, 300)}, 1);
  auto got = e->ApplyOver(tl, p.id, r);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->result.status, Outcome::stale);
  ASSERT_TRUE(got->proposal);
  EXPECT_EQ(got->proposal->ops.size(), 1u);
  auto none = e->ApplyOver(tl, "p77", requestOf({markerOp(1, "a")}));
  EXPECT_EQ(none->result.status, Outcome::ok);
  EXPECT_FALSE(none->proposal);
  EXPECT_FALSE(e->ApplyOver("tl9", p.id, requestOf({markerOp(1, "a")})));
}

TEST_F(OverTest, UndoAndRedoTakeTheArtistsBatchOutAndBack) {
  over({moveOp(mine, 300)});
  over({moveOp(mine, 400)});
  auto u1 = e->UndoOver(tl, p.id, "");
  ASSERT_TRUE(u1);
  EXPECT_EQ(u1->result.into, "proposal");
  EXPECT_EQ(clip(*u1->proposal->after, mine)->at, 300);
  auto u2 = e->UndoOver(tl, p.id, "");
  EXPECT_EQ(clip(*u2->proposal->after, mine)->at, 100);
  EXPECT_EQ(u2->proposal->undone.size(), 2u);
  // No batch of the artist's left: the undo goes to the live timeline.
  const int64_t rev = e->Get(tl)->rev;
  auto u3 = e->UndoOver(tl, p.id, "");
  EXPECT_EQ(u3->result.into, "timeline");
  EXPECT_EQ(e->Get(tl)->rev, rev + 1);
  ASSERT_EQ(e->Redo(tl, "")->status, Outcome::ok);
  // The live redo came after the batches went out, so redo goes live.
  auto r0 = e->RedoOver(tl, p.id, "");
  EXPECT_EQ(r0->result.status, Outcome::error);
  EXPECT_EQ(r0->result.error, "nothing to redo");
}

TEST_F(OverTest, RedoPutsBatchesBackNewestFirst) {
  over({moveOp(mine, 300)});
  over({moveOp(mine, 400)});
  ASSERT_TRUE(e->UndoOver(tl, p.id, ""));
  ASSERT_TRUE(e->UndoOver(tl, p.id, ""));
  // The undos took out the move to 400 and then the one to 300. The last one taken out comes back
  // first, so the clip goes from 100 to 300 and then 400.
  auto r1 = e->RedoOver(tl, p.id, "");
  EXPECT_EQ(r1->result.into, "proposal");
  EXPECT_EQ(clip(*r1->proposal->after, mine)->at, 300);
  auto r2 = e->RedoOver(tl, p.id, "");
  EXPECT_EQ(clip(*r2->proposal->after, mine)->at, 400);
  EXPECT_TRUE(r2->proposal->undone.empty());
  EXPECT_EQ(r2->proposal->Yours(), 2);
}

TEST_F(OverTest, UndoRoutesByRevisionNotByClock) {
  over({moveOp(mine, 300)});
  // The batch holds the revision it joined at, and the marker is one later, so takeOut leaves the
  // first undo to the live timeline. With the marker gone the batch is the newest.
  applyOK(*e, tl, requestOf({markerOp(9, "later")}));
  // The live marker is newer than the batch: it goes first.
  auto u1 = e->UndoOver(tl, p.id, "");
  EXPECT_EQ(u1->result.into, "timeline");
  EXPECT_TRUE(e->Get(tl)->timeline->markers.empty());
  auto u2 = e->UndoOver(tl, p.id, "");
  EXPECT_EQ(u2->result.into, "proposal");
  EXPECT_EQ(clip(*u2->proposal->after, mine)->at, 100);
}

TEST_F(OverTest, UndoOfABatchTheAgentBuiltOnIsRefused) {
  // An insert over the agent's clip: on the view it lands before it, laid
  // under the proposal it would land after, so it joins the proposal.
  Proposed joined = over({insertOp(100, 10)});
  ASSERT_EQ(joined.result.into, "proposal");
  // made has the agent's clip as well; the other id still found in the view is the artist's
  // insert.
  std::string artists;
  for (const std::string& id : joined.proposal->made)
    if (id != mine && clip(*joined.proposal->after, id)) artists = id;
  ASSERT_FALSE(artists.empty());
  // The agent's move needs the artist's clip: without the insert it has nothing to act on, and the
  // proposal can't be laid.
  propose(p.id, {moveOp(artists, 500)});
  const std::string saved = slurp(dir / ("proposals/" + p.id + ".json"));
  auto u = e->UndoOver(tl, p.id, "");
  EXPECT_EQ(u->result.status, Outcome::error);
  EXPECT_EQ(u->result.refused, "built_on");
  EXPECT_EQ(u->result.error,
            "The agent built on this edit since. Keep or discard its proposal to undo it.");
  // A refused undo must not write the proposal, not even a new time of change.
  EXPECT_EQ(slurp(dir / ("proposals/" + p.id + ".json")), saved);
}

TEST_F(OverTest, UndoRoutingHoldsAfterReopening) {
  over({moveOp(mine, 300)});
  reopen();
  // The batch's author and revision have to outlast the reopening for the undo to find it.
  auto u = e->UndoOver(tl, p.id, "");
  EXPECT_EQ(u->result.into, "proposal");
  EXPECT_EQ(clip(*u->proposal->after, mine)->at, 100);
}

TEST_F(OverTest, UndoRoutesByRevisionAfterReopening) {
  over({moveOp(mine, 300)});
  applyOK(*e, tl, requestOf({markerOp(9, "later")}));
  reopen();
  // Here the live steps have to be read again too, or the batch would seem the newest and go
  // first.
  auto u = e->UndoOver(tl, p.id, "");
  EXPECT_EQ(u->result.into, "timeline") << "the live marker is newer than the batch";
  EXPECT_TRUE(e->Get(tl)->timeline->markers.empty());
}

TEST_F(OverTest, KeepCountsTheArtistsBatches) {
  over({moveOp(mine, 300)});
  ASSERT_EQ(e->Keep(p.id, "")->status, Outcome::ok);
  auto h = e->History(tl, 0);
  // yours counts the artist's one batch, not the agent's.
  EXPECT_EQ(h->steps.back().yours, 1);
}

TEST_F(OverTest, ForkCopiesTheCommands) {
  Proposal bare = begin({});
  Proposal src = *e->Proposal(p.id);
  auto f = e->Fork(p.id, " Variant A ", "agent", "r2", false, "");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->label, "Variant A");
  EXPECT_EQ(f->status, "open");
  EXPECT_EQ(f->batches, src.batches);
  EXPECT_EQ(jsonform::toJSON(*f->after), jsonform::toJSON(*src.after));
  EXPECT_EQ(e->Fork("p99", "", "", "", false, "").error().message(), "no such proposal");
  auto g = e->Fork(bare.id, "", "", "", true, "");
  EXPECT_TRUE(g->batches.empty());
  EXPECT_TRUE(g->draft);
}

}  // namespace
}  // namespace tulvo::engine::testing
