// Random proposal batches with live edits in between: the laid ids never
// collide with the live timeline's and come out the same on every laying.
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/proposal_fixture_test.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine::testing {
namespace {

// Clips, links, markers and tracks go into one set, so an id counts as shared even when a
// different kind of thing holds it. The empty link of an unlinked clip stays out.
std::set<std::string> idsOf(const Timeline& t) {
  std::set<std::string> out;
  for (const Clip& c : t.clips) {
    out.insert(c.id);
    if (!c.link.empty()) out.insert(c.link);
  }
  for (const Marker& m : t.markers) out.insert(m.id);
  for (const Track& tr : t.tracks) out.insert(tr.id);
  return out;
}

// The laid timeline's JSON, or its status while it has none.
std::string laidOf(const Proposal& p) { return p.after ? jsonform::toJSON(*p.after) : p.status; }

class LayingProperty : public ProposalTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(LayingProperty, IdsAreStableAndNeverShared) {
  // The seed decides each choice, so a failing seed can be run again with the same sequence of
  // edits.
  std::mt19937 rng(GetParam());
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  };
  std::vector<std::string> ids = {begin({}).id, begin({}).id};
  for (int round = 0; round < 12; ++round) {
    const auto cur = e->Get(tl)->timeline;
    // About one round in three edits the live timeline; the others add a batch to one of the two
    // proposals.
    if (pick(0, 2) == 0) {
      std::vector<Op> ops;
      if (pick(0, 1) == 0)
        ops.push_back(insertOp(pick(0, Length(*cur)), pick(5, 30), pick(0, 100)));
      else
        ops.push_back(markerOp(pick(0, 200), "live"));
      applyOK(*e, tl, requestOf(ops));
    } else {
      const std::string& id = ids[static_cast<size_t>(pick(0, 1))];
      Proposal p = *e->Proposal(id);
      // Without a laid timeline there is no length to aim inserts at, so the round ends here with
      // nothing changed.
      if (!p.after) continue;
      std::vector<Op> ops;
      for (int64_t n = pick(1, 3); n > 0; --n) {
        switch (pick(0, 2)) {
          case 0:
            ops.push_back(insertOp(pick(0, Length(*p.after)), pick(5, 30), pick(0, 100)));
            break;
          case 1:
            ops.push_back(markerOp(pick(0, 200), "agent"));
            break;
          default:
            // The made ids include markers, so each is looked up as a clip and the first match is
            // moved past the laid end. With no match no command is added, which is why the batch
            // can end up empty below.
            for (const std::string& made : p.made)
              if (clip(*p.after, made)) {
                ops.push_back(moveOp(made, Length(*p.after) + pick(1, 50)));
                break;
              }
        }
      }
      if (!ops.empty()) propose(id, ops);
    }
    // The live ids are read again after the edit, because either side may have just taken a new
    // one.
    const std::set<std::string> live = idsOf(*e->Get(tl)->timeline);
    for (const std::string& id : ids) {
      Proposal p = *e->Proposal(id);
      for (const std::string& m : p.made) EXPECT_FALSE(live.contains(m)) << m;
    }
  }
  std::vector<std::string> laid;
  for (const std::string& id : ids) laid.push_back(laidOf(*e->Proposal(id)));
  // A fork lays the same commands from the same counter: the same ids.
  auto f = e->Fork(ids[0], "copy", "agent", "", false, "");
  ASSERT_TRUE(f);
  EXPECT_EQ(laidOf(*f), laid[0]);
  reopen();
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(laidOf(*e->Proposal(ids[i])), laid[i]) << ids[i];
}

// Range leaves out its upper bound, so the seeds are 1 to 20.
INSTANTIATE_TEST_SUITE_P(Seeds, LayingProperty, ::testing::Range(1u, 21u));

}  // namespace
}  // namespace tulvo::engine::testing
