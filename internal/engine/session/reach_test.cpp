// Live edits beside open proposals: what a proposal's commands don't reach
// is carried into its laid timeline, and every proposal stands as laying it
// afresh over the live timeline leaves it.
#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/proposal_fixture_test.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine::testing {
namespace {

Op markerSetOp(const std::string& marker, int64_t at, const std::string& name) {
  Op o;
  o.op = "marker_set";
  o.marker = marker;
  o.at = at;
  o.name = name;
  return o;
}

Op markerDeleteOp(const std::string& marker) {
  Op o;
  o.op = "marker_delete";
  o.marker = marker;
  return o;
}

Op gainOp(const std::string& clip, double gain) {
  Op o;
  o.op = "set";
  o.clip = clip;
  o.gain = gain;
  return o;
}

Op trimOp(const std::string& clip, const std::string& edge, int64_t delta) {
  Op o;
  o.op = "trim";
  o.clip = clip;
  o.edge = edge;
  o.delta = delta;
  return o;
}

Op splitOp(int64_t at) {
  Op o;
  o.op = "split";
  o.at = at;
  return o;
}

Op extractOp(int64_t from, int64_t to) {
  Op o;
  o.op = "extract";
  o.from = from;
  o.to = to;
  return o;
}

Op overwriteOp(int64_t at, int64_t len) {
  Op o = insertOp(at, len);
  o.op = "overwrite";
  return o;
}

Op muteOp(const std::string& track) {
  Op o;
  o.op = "track_set";
  o.track = track;
  o.mute = true;
  return o;
}

// Everything laying sets on a proposal, as one text. A stale one keeps
// what it made when it last fitted, and names its misfits' clips from the
// timeline it was laid as then, which a fresh laying never had.
std::string laying(const Proposal& p) {
  Proposal q;
  q.status = p.status;
  q.error = p.error;
  q.hint = p.hint;
  q.effects = p.effects;
  q.checks = p.checks;
  q.revision = p.revision;
  q.after = p.after;
  q.misfits = p.misfits;
  q.mint = p.mint;
  q.brief = p.brief;
  if (p.status == "stale") {
    for (Misfit& m : q.misfits) m.clip.clear();
    return jsonform::toJSON(q);
  }
  q.made = p.made;
  return jsonform::toJSON(q) + " top " + std::to_string(p.top);
}

// Whether the laid timeline still holds the very clips or markers the
// proposal made: carried over, not laid again.
bool keptMade(const Proposal& before, const Proposal& now) {
  if (!before.after || !now.after) return false;
  for (const std::string& id : before.made) {
    if (const Clip* c = clip(*before.after, id)) return c == clip(*now.after, id);
    for (const Marker& m : before.after->markers)
      if (m.id == id)
        for (const Marker& n : now.after->markers)
          if (n.id == id) return &m == &n;
  }
  return false;
}

class Carrying : public ProposalTest {
 protected:
  // The proposal laid afresh over the live timeline as it is now: a fork
  // lays the same commands from the same counter, and is given the same
  // brief to check.
  std::string afresh(const std::string& id) {
    const Proposal p = *e->Proposal(id);
    auto f = e->Fork(id, "afresh", "agent", "", false, "");
    EXPECT_TRUE(f);
    if (!f) return "";
    if (!p.brief.empty()) {
      EXPECT_TRUE(e->SetBrief(f->id, p.brief));
    }
    const std::string out = laying(*e->Proposal(f->id));
    EXPECT_TRUE(e->Discard(f->id, ""));
    return out;
  }

  Proposal now(const std::string& id) { return *e->Proposal(id); }
};

// Cases name the fixture's clips "FIRST" and "SECOND", "MARK2" the id the
// proposal's mint gives second, and "LIVEMARK" a live marker at 40.
struct Reaching {
  const char* name;
  std::vector<Op> proposal;
  std::vector<Op> live;
  bool carried;
  // Each live command committed on its own.
  bool apart = false;
};

Op rippleDeleteOp(const std::string& clip) {
  Op o = deleteOp(clip);
  o.ripple = true;
  return o;
}

const std::vector<Op> kPastTheEnd = {insertOp(300, 10), markerOp(20, "agent")};

const Reaching kReaching[] = {
    {"a live marker beside the agent's work", kPastTheEnd, {markerOp(5, "live")}, true},
    {"a live clip changed short of the agent's work", kPastTheEnd, {gainOp("FIRST", -6)}, true},
    {"two live commits on one clip short of it",
     kPastTheEnd,
     {gainOp("FIRST", -6), trimOp("FIRST", "tail", -5)},
     true,
     true},
    {"a live ripple delete short of it", kPastTheEnd, {rippleDeleteOp("FIRST")}, true},
    {"a live insert short of it", kPastTheEnd, {insertOp(150, 10)}, true},
    {"a live clip reaching where it cuts in", kPastTheEnd, {insertOp(295, 10)}, false},
    {"a live clip after where it cuts in", kPastTheEnd, {insertOp(320, 10)}, false},
    {"a live marker after where it cuts in", kPastTheEnd, {markerOp(350, "live")}, false},
    {"a live marker at the frame of its marker", kPastTheEnd, {markerOp(20, "live")}, true},
    {"a live marker at the frame of one it moved",
     {insertOp(300, 10), markerSetOp("LIVEMARK", 20, "moved")},
     {markerOp(20, "live")},
     false},
    {"a live edit of the clip it names",
     {insertOp(300, 10), gainOp("SECOND", -3)},
     {trimOp("SECOND", "tail", -5)},
     false},
    {"a track changed under it", kPastTheEnd, {muteOp("V1")}, false},
    // Its marker's id went with the marker it deleted, and the live markers
    // take it: laid again, its marker takes another id and its delete finds
    // the live one.
    {"a live id it named",
     {insertOp(300, 10), markerOp(20, "agent"), markerDeleteOp("MARK2")},
     {markerOp(5, "live"), markerOp(6, "live")},
     false},
    // Its second clip's id went with the range taken out, and the live
    // clip takes it: laid again, its counter ends one further on.
    {"a live id its mint gave",
     {insertOp(300, 10), insertOp(400, 10), extractOp(400, 410)},
     {insertOp(150, 10)},
     false},
};

void PrintTo(const Reaching& r, std::ostream* os) { *os << r.name; }

class CarryingCase : public Carrying, public ::testing::WithParamInterface<Reaching> {
 protected:
  std::vector<Op> named(std::vector<Op> ops) {
    const std::string mark = "m" + std::to_string(e->Get(tl)->timeline->next + 2);
    for (Op& o : ops) {
      if (o.clip == "FIRST") o.clip = first;
      if (o.clip == "SECOND") o.clip = second;
      for (std::string& c : o.clips) c = c == "FIRST" ? first : c == "SECOND" ? second : c;
      if (o.marker == "MARK2") o.marker = mark;
      if (o.marker == "LIVEMARK") o.marker = e->Get(tl)->timeline->markers[0].id;
    }
    return ops;
  }
};

TEST_P(CarryingCase, OnlyWhatTheEditReachesIsLaidAgain) {
  const Reaching& c = GetParam();
  applyOK(*e, tl, requestOf({markerOp(40, "live")}));
  const std::string made = "c" + std::to_string(e->Get(tl)->timeline->next + 1);
  const Proposal p = begin(named(c.proposal));
  ASSERT_EQ(p.status, "open") << p.hint;
  if (c.apart)
    for (const Op& o : named(c.live)) applyOK(*e, tl, requestOf({o}));
  else
    applyOK(*e, tl, requestOf(named(c.live)));
  const Proposal after = now(p.id);
  EXPECT_EQ(laying(after), afresh(p.id));
  EXPECT_EQ(keptMade(p, after), c.carried);
  EXPECT_EQ(after.revision, e->Get(tl)->rev);
  EXPECT_EQ(slurp(dir / ("proposals/" + p.id + ".json")), jsonform::toJSON(after));
  ASSERT_FALSE(after.made.empty());
  EXPECT_EQ(after.made[0], made);
}

INSTANTIATE_TEST_SUITE_P(Cases, CarryingCase, ::testing::ValuesIn(kReaching), [](const auto& info) {
  std::string name;
  for (const char* ch = info.param.name; *ch; ++ch)
    name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
  return name;
});

// Its file after each live commit is written from the bytes its last
// write kept: revised with other commands between commits, or laid again
// with its own clip moved, it still reads as the proposal does.
TEST_F(Carrying, ItsFileFollowsItsCommandsAndItsOwnClips) {
  const Proposal p = begin(kPastTheEnd);
  ASSERT_EQ(p.status, "open") << p.hint;
  auto file = [&] { return slurp(dir / ("proposals/" + p.id + ".json")); };
  const std::function<void()> revisions[] = {
      [&] {
        ProposeRequest req;
        req.proposal = p.id;
        req.by = "agent";
        req.ops = {insertOp(500, 10), markerOp(30, "more")};
        ASSERT_TRUE(e->Propose(tl, std::move(req)));
      },
      [&] { ASSERT_TRUE(e->Truncate(p.id, 3)); },
      [&] {},
  };
  int n = 0;
  for (const auto& revise : revisions) {
    revise();
    applyOK(*e, tl, requestOf({markerOp(5 + n++, "live")}));
    EXPECT_EQ(file(), jsonform::toJSON(now(p.id))) << n;
  }
  // A live clip reaching its own first clip lays it again moved.
  const Proposal before = now(p.id);
  applyOK(*e, tl, requestOf({insertOp(295, 10)}));
  const Proposal after = now(p.id);
  EXPECT_FALSE(keptMade(before, after));
  EXPECT_NE(jsonform::toJSON(*after.after), jsonform::toJSON(*before.after));
  EXPECT_EQ(file(), jsonform::toJSON(after));
  applyOK(*e, tl, requestOf({markerOp(1, "live")}));
  EXPECT_EQ(file(), jsonform::toJSON(now(p.id)));
}

TEST_F(Carrying, AProposalWithoutCommandsIsTheLiveCut) {
  const Proposal p = begin({});
  applyOK(*e, tl, requestOf({insertOp(0, 10), markerOp(3, "live")}));
  const Proposal after = now(p.id);
  EXPECT_EQ(laying(after), afresh(p.id));
  EXPECT_EQ(jsonform::toJSON(*after.after), jsonform::toJSON(*e->Get(tl)->timeline));
}

Op linkingOp(const std::string& op, std::vector<std::string> clips) {
  Op o;
  o.op = op;
  o.clips = std::move(clips);
  return o;
}

// Two linked clips past the fixture's (partner, then moved), the second of
// which was in their group and is no longer; the proposal moves one of the
// two, and the other with it, and adds a clip past them all.
class CarryingLinked : public Carrying {
 protected:
  void SetUp() override {
    Carrying::SetUp();
    applyOK(*e, tl, requestOf({insertOp(150, 20), insertOp(200, 20), insertOp(250, 20)}));
    const auto cur = e->Get(tl)->timeline;
    ASSERT_EQ(cur->clips.size(), size_t{5});
    partner = cur->clips[3].id;
    moved = cur->clips[4].id;
    applyOK(*e, tl, requestOf({linkingOp("link", {second, partner, moved})}));
    applyOK(*e, tl, requestOf({linkingOp("unlink", {second})}));
    p = begin({insertOp(400, 10), moveOp(moved, 300)});
    ASSERT_EQ(p.status, "open") << p.hint;
  }

  // After the live edit the proposal is laid again, as laying afresh gives
  // it.
  Proposal laidAgain() {
    const Proposal after = now(p.id);
    EXPECT_EQ(laying(after), afresh(p.id));
    EXPECT_FALSE(keptMade(p, after));
    return after;
  }

  std::string partner, moved;
  Proposal p;
};

TEST_F(CarryingLinked, ALiveEditOfThePartnerOfTheClipItMoves) {
  applyOK(*e, tl, requestOf({gainOp(partner, -6)}));
  const Proposal after = laidAgain();
  ASSERT_TRUE(after.after);
  EXPECT_EQ(clip(*after.after, partner)->gain, -6);
}

TEST_F(CarryingLinked, ALiveEditLinkingAClipShortOfItIntoTheGroupItMoves) {
  ASSERT_TRUE(e->Undo(tl, ""));
  const auto cur = e->Get(tl)->timeline;
  ASSERT_EQ(clip(*cur, second)->link, clip(*cur, moved)->link);
  const Proposal after = laidAgain();
  ASSERT_TRUE(after.after);
  EXPECT_EQ(clip(*after.after, second)->at, 100) << "laid again, the move takes it along";
}

// Mixed live edits, undos and redos beside proposals working at the end,
// in the middle and on named clips, some going stale: after each commit
// every proposal is as laying it afresh gives it, and some were carried.
class CarryingProperty : public Carrying, public ::testing::WithParamInterface<unsigned> {};

TEST_P(CarryingProperty, ProposalsStandAsLaidAfresh) {
  std::mt19937 rng(GetParam());
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  };
  std::vector<Op> more;
  for (int i = 0; i < 20; ++i) more.push_back(insertOp(100 + 10 * i, 10, (i * 7) % 150));
  more.push_back(markerOp(40, "live"));
  more.push_back(markerOp(250, "live"));
  applyOK(*e, tl, requestOf(more));

  auto liveClip = [&] {
    const auto cur = e->Get(tl)->timeline;
    return cur->clips[static_cast<size_t>(pick(0, static_cast<int64_t>(cur->clips.size()) - 1))];
  };
  // Commands a proposal adds, over the timeline it lays.
  auto proposed = [&](const Timeline& t, int kind) {
    const int64_t end = Length(t);
    switch (kind) {
      case 0:
        return insertOp(end + pick(0, 40), pick(5, 20), pick(0, 100));
      case 1:
        return markerOp(pick(0, end), "agent");
      case 2:
        return insertOp(pick(end / 2, end), pick(5, 20), pick(0, 100));
      case 3:
        return gainOp(liveClip().id, -static_cast<double>(pick(1, 12)));
      case 4:
        return trimOp(liveClip().id, "tail", -pick(1, 4));
      case 5:
        return overwriteOp(pick(end / 2, end), pick(5, 15));
      case 6:
        return splitOp(pick(end / 2, end));
      default: {
        const int64_t from = pick(end / 2, end);
        return extractOp(from, from + pick(1, 10));
      }
    }
  };
  const std::vector<std::vector<int>> kinds = {{0, 1}, {2, 5, 6, 7}, {3, 4}, {0, 1, 2, 3, 6}};
  std::vector<std::string> ids;
  for (const auto& of : kinds) {
    const auto cur = e->Get(tl)->timeline;
    std::vector<Op> ops;
    for (int n = 0; n < 3; ++n)
      ops.push_back(proposed(*cur, of[static_cast<size_t>(n) % of.size()]));
    const Proposal p = begin(ops);
    ids.push_back(p.id);
    BriefItem length;
    length.kind = "length";
    length.min = 5;
    length.max = 12;
    ASSERT_TRUE(e->SetBrief(p.id, {length}));
  }

  int carried = 0, laid = 0, finding = 0;
  for (int round = 0; round < 30; ++round) {
    std::vector<Proposal> before;
    for (const std::string& id : ids) before.push_back(now(id));
    const auto cur = e->Get(tl)->timeline;
    const int64_t end = Length(*cur);
    Op o;
    switch (pick(0, 9)) {
      case 0:
        o = insertOp(pick(0, end), pick(5, 20), pick(0, 100));
        break;
      case 1:
        o = markerOp(pick(0, end), "live");
        break;
      case 2:
      case 3: {
        if (cur->markers.empty()) continue;
        const Marker& m = cur->markers[static_cast<size_t>(
            pick(0, static_cast<int64_t>(cur->markers.size()) - 1))];
        o = pick(0, 1) == 0 ? markerSetOp(m.id, pick(1, end), "moved") : markerDeleteOp(m.id);
        break;
      }
      case 4:
        o = gainOp(liveClip().id, -static_cast<double>(pick(1, 12)));
        break;
      case 5:
        o = trimOp(liveClip().id, "tail", -pick(1, 4));
        break;
      case 6:
        o = deleteOp(liveClip().id);
        o.ripple = pick(0, 1) == 1;
        break;
      case 7:
        o = splitOp(pick(1, end));
        break;
      case 8:
        ASSERT_TRUE(e->Undo(tl, ""));
        break;
      default:
        ASSERT_TRUE(e->Redo(tl, ""));
        break;
    }
    if (!o.op.empty()) {
      ASSERT_TRUE(e->Apply(tl, requestOf({o})));
    }
    const auto live = e->Get(tl)->timeline;
    const Sources sources = e->Src();
    for (size_t i = 0; i < ids.size(); ++i) {
      const Proposal p = now(ids[i]);
      EXPECT_EQ(laying(p), afresh(ids[i])) << "round " << round << ", " << ids[i];
      // Its file copies the bytes of the clips it shares with the live
      // record, and its checks are run again only where the two differ:
      // both as whole runs give them.
      EXPECT_EQ(slurp(dir / ("proposals/" + ids[i] + ".json")), jsonform::toJSON(p))
          << "round " << round << ", " << ids[i];
      if (p.after) {
        const Checks whole = compare(Check(sources, *live), Check(sources, *p.after));
        EXPECT_EQ(jsonform::toJSON(*p.checks), jsonform::toJSON(whole))
            << "round " << round << ", " << ids[i];
        finding += !whole.added.empty() || !whole.resolved.empty();
      }
      if (before[i].revision != p.revision) (keptMade(before[i], p) ? carried : laid)++;
    }
    // Now and then a proposal grows.
    if (pick(0, 3) == 0) {
      const std::string& id = ids[static_cast<size_t>(pick(0, 3))];
      const Proposal p = now(id);
      const auto& of = kinds[static_cast<size_t>(pick(0, 3))];
      ProposeRequest req;
      req.proposal = id;
      req.by = "agent";
      req.ops = {proposed(p.after ? *p.after : *e->Get(tl)->timeline,
                          of[static_cast<size_t>(pick(0, static_cast<int64_t>(of.size()) - 1))])};
      ASSERT_TRUE(e->Propose(tl, std::move(req)));
    }
  }
  EXPECT_GT(carried, 0);
  EXPECT_GT(laid, 0);
  EXPECT_GT(finding, 0) << "no proposal's checks differed from the live ones";
}

INSTANTIATE_TEST_SUITE_P(Seeds, CarryingProperty, ::testing::Range(1u, 13u));

}  // namespace
}  // namespace tulvo::engine::testing
