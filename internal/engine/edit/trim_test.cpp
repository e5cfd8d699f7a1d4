/*
 * Checks the clip commands by running them on small hand-built timelines and comparing either the
 * resulting tracks or the exact refusal text. Tracks are compared as strings such as a[0,100)@100,
 * which give the clip's id, its span with the end left out, and its in point. Most tests are
 * tables whose rows start from a fresh timeline, so no row sees another's edits. The source
 * lengths in the shared table fix how far clips can be extended, and the limits in the expected
 * messages follow from them. The far-range test calls Apply itself, because it needs batches of
 * two commands.
 */
#include "internal/engine/edit/trim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/edit/structure_fixture_test.h"
#include "internal/engine/model/layout_test.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;

// The hint expected beside an unknown-track refusal, for split and for move.
const char* const kAddTrack = "timeline.track_add (kind video or audio) adds one";

// The still flag is what lets a held clip slip past the single frame this source has.
Source stillOf(std::string id) {
  Source s = sourceOf(std::move(id), 1, true, false);
  s.still = true;
  return s;
}

// Built once and shared, which is fine because it is const. A clip's handles follow from these
// lengths: 100 frames of s1 from in point 100 leave 100 before and 1000 - 200 = 800 after. The
// short s2 puts a last frame at 99.
const Sources& sources() {
  static const Sources s = tableOf({sourceOf("s1", 1000), sourceOf("s2", 100), sourceOf("s3", 1000),
                                    sourceOf("s4", 1000), stillOf("st")});
  return s;
}

// Clips that carry the same link string form one group for the commands.
Clip linkedOn(std::string id, std::string track, int64_t at, int64_t len, int64_t in,
              std::string src, std::string link) {
  Clip c = clipOn(std::move(id), std::move(track), at, len, in, std::move(src));
  c.link = std::move(link);
  return c;
}

// V1: a[0,100)@100 (src s1) and b[100,150)@20 (src s3); A1: their sound x
// and y (links l1 and l2); V2: z[120,130) (src s4), linked to b and y too.
Timeline linkedRow() {
  // Handles worth knowing here: a and x have 100 frames before and 800 after, b and y have 20
  // before and 930 after. V1 and A1 have a cut at 100, and A2 stays empty.
  return timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")},
      {linkedOn("a", "V1", 0, 100, 100, "s1", "l1"), linkedOn("b", "V1", 100, 50, 20, "s3", "l2"),
       linkedOn("z", "V2", 120, 10, 0, "s4", "l2"), linkedOn("x", "A1", 0, 100, 100, "s1", "l1"),
       linkedOn("y", "A1", 100, 50, 20, "s3", "l2")});
}

void lockTrack(Timeline& t, const std::string& id) {
  // An empty id locks nothing, so table rows can leave the lock out with an empty string.
  if (!id.empty()) track(t, id)->lock = true;
}

// These two tie the shared sources to the fixture's helpers; a test picks one by whether it
// expects a timeline or an error.
Timeline applied(const Timeline& t, const Op& op) { return appliedOn(sources(), t, op); }
EditError refused(const Timeline& t, const Op& op) { return refusedOn(sources(), t, op); }

// Either the track layouts after the command or its refusal.
struct Want {
  // A null layout means the track is not compared.
  const char* v1 = nullptr;
  const char* v2 = nullptr;
  const char* a1 = nullptr;
};

// Null entries are skipped, so a row that leaves a track out says nothing about it. A2 is not
// compared here at all.
void expectLayouts(const Timeline& out, const Want& w) {
  const std::pair<const char*, const char*> tracks[] = {{"V1", w.v1}, {"V2", w.v2}, {"A1", w.a1}};
  for (auto [id, want] : tracks) {
    if (want) {
      EXPECT_EQ(layout(out, id), want) << id;
    }
  }
}

// V1: f1[10,50)@30, f2[100,200)@0, f3[200,240)@500, all of src s1 (1000
// frames); V2: g[150,250) under them, which no trim of V1 may move.
Timeline strip() {
  // No clip is linked, so a trim concerns one clip. The places are chosen to separate the limits:
  // f1 has 30 frames of head handle but just 10 frames of timeline before it, f2 has no head
  // handle, f2 and f3 touch at 200, and f3 has 1000 - 540 = 460 frames of tail handle.
  return timelineOf({trackOf("V1"), trackOf("V2")},
                    {clipOn("f1", "V1", 10, 40, 30), clipOn("f2", "V1", 100, 100, 0),
                     clipOn("f3", "V1", 200, 40, 500), clipOn("g", "V2", 150, 100, 0, "s4")});
}

TEST(Trim, MovesOneEdgeAndRipplesOnlyWhenAsked) {
  struct Case {
    Op op;
    const char* v1;
  };
  // Several rows sit right on a limit: f1 by -10 reaches frame 0, f2 by -99 keeps one frame, and
  // f3 by 460 uses its source to the end. A head trim of 5 on f2 moves its start to 105, while
  // with ripple the start stays at 100 and f3 comes 5 earlier.
  const Case cases[] = {
      {{.clip = "f2", .edge = "head", .delta = 5}, "f1[10,50)@30 f2[105,200)@5 f3[200,240)@500"},
      {{.clip = "f2", .edge = "head", .delta = 5, .ripple = true},
       "f1[10,50)@30 f2[100,195)@5 f3[195,235)@500"},
      {{.clip = "f1", .edge = "head", .delta = -10}, "f1[0,50)@20 f2[100,200)@0 f3[200,240)@500"},
      // A longer head with ripple keeps the clip in place and pushes on.
      {{.clip = "f3", .edge = "head", .delta = -20, .ripple = true},
       "f1[10,50)@30 f2[100,200)@0 f3[200,260)@480"},
      {{.clip = "f2", .edge = "tail", .delta = -99}, "f1[10,50)@30 f2[100,101)@0 f3[200,240)@500"},
      {{.clip = "f2", .edge = "tail", .delta = 10, .ripple = true},
       "f1[10,50)@30 f2[100,210)@0 f3[210,250)@500"},
      {{.clip = "f3", .edge = "tail", .delta = 460}, "f1[10,50)@30 f2[100,200)@0 f3[200,700)@500"},
      // No delta, no edge to look at.
      {{.clip = "f2"}, "f1[10,50)@30 f2[100,200)@0 f3[200,240)@500"},
  };
  // Taken by value because the command name is filled in below, which keeps it out of the rows.
  for (Case c : cases) {
    SCOPED_TRACE(c.v1);
    c.op.op = "trim";
    Timeline out = applied(strip(), c.op);
    EXPECT_EQ(layout(out, "V1"), c.v1);
    EXPECT_EQ(layout(out, "V2"), "g[150,250)@0");
  }
}

TEST(Trim, Refusals) {
  struct Case {
    Op op;
    const char* msg;
  };
  // Rows go one frame past a limit where they can. For f1 by -11 the handle of 30 is enough, so
  // the start at -1 is what refuses it. For f3 by -1 the handle of 500 is enough, and the start at
  // 199 runs into f2. For f3 by 461 the handle is one frame short.
  const Case cases[] = {
      {{.clip = "q", .edge = "head", .delta = 1}, "no clip q"},
      {{.clip = "f2", .edge = "middle", .delta = 5}, "edge is head or tail"},
      {{.clip = "f2", .edge = "head", .delta = 100},
       "a trim of 100 would leave nothing of src s1 on V1"},
      {{.clip = "f2", .edge = "tail", .delta = -100},
       "a trim of -100 would leave nothing of src s1 on V1"},
      // The handle is tested before the clip before it.
      {{.clip = "f2", .edge = "head", .delta = -1},
       "src s1 on V1 has only 0 frames before its in point"},
      {{.clip = "f2", .edge = "head", .delta = -1, .ripple = true},
       "src s1 on V1 has only 0 frames before its in point"},
      {{.clip = "f3", .edge = "head", .delta = -1},
       "src s1 on V1 would run over the clip before it (use roll)"},
      {{.clip = "f1", .edge = "head", .delta = -11},
       "src s1 on V1 would start before the timeline"},
      {{.clip = "f2", .edge = "tail", .delta = 1},
       "src s1 on V1 would run over the clip after it (use roll)"},
      {{.clip = "f3", .edge = "tail", .delta = 461},
       "src s1 on V1 has only 460 frames after its out point"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.msg);
    c.op.op = "trim";
    EXPECT_EQ(refused(strip(), c.op).Msg, c.msg);
  }
  // The group is looked up before the zero delta returns early, so a locked track is reported even
  // here.
  Timeline t = strip();
  lockTrack(t, "V1");
  // The lock comes first, even for a trim that changes nothing.
  EXPECT_EQ(refused(t, Op{.op = "trim", .clip = "f2"}).Msg, "track V1 is locked");
}

TEST(Trim, LinkedClipsTrimTogetherAndRippleTheirTracksOnce) {
  struct Case {
    Op op;
    std::string locked;
    Want want;
  };
  // Trimming a's tail by -10 shifts what started at 100 on V1 and A1 to 90, and z, linked to b,
  // goes from 120 to 110. Were it moved once for each rippling track it would land at 100. With V2
  // locked, z stays behind and the trim still succeeds. Naming x instead of a trims the same pair.
  const Case cases[] = {
      // z follows b once, although V1 and A1 both ripple.
      {{.clip = "a", .edge = "tail", .delta = -10, .ripple = true},
       "",
       {"a[0,90)@100 b[90,140)@20", "z[110,120)@0", "x[0,90)@100 y[90,140)@20"}},
      {{.clip = "a", .edge = "tail", .delta = -10, .ripple = true},
       "V2",
       {"a[0,90)@100 b[90,140)@20", "z[120,130)@0", "x[0,90)@100 y[90,140)@20"}},
      {{.clip = "x", .edge = "head", .delta = 10, .ripple = true},
       "",
       {"a[0,90)@110 b[90,140)@20", "z[110,120)@0", "x[0,90)@110 y[90,140)@20"}},
      {{.clip = "a", .edge = "tail", .delta = -10},
       "",
       {"a[0,90)@100 b[100,150)@20", "z[120,130)@0", "x[0,90)@100 y[100,150)@20"}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.want.v1 + (" " + c.locked));
    Timeline t = linkedRow();
    lockTrack(t, c.locked);
    c.op.op = "trim";
    expectLayouts(applied(t, c.op), c.want);
  }

  Timeline t = linkedRow();
  // b has 20 frames of head handle, so 5 would be enough; the refusal comes from a ending at 100,
  // where b would start at 95.
  EXPECT_EQ(refused(t, Op{.op = "trim", .clip = "b", .edge = "head", .delta = -5}).Msg,
            "src s3 on V1 would run over the clip before it (use roll)");
  // A locked track refuses the command when it holds a member of the trimmed group, unlike the
  // locked V2 above, which held just a follower.
  lockTrack(t, "A1");
  EXPECT_EQ(refused(t, Op{.op = "trim", .clip = "a", .edge = "tail", .delta = -10}).Msg,
            "track A1 is locked");
}

TEST(Roll, MovesTheCutAndItsLinkedCut) {
  struct Case {
    int64_t delta;
    // Clears b's link, so x and y have nothing that ties their cut to the named one.
    bool unlinkNext;
    Want want;
  };
  // A roll by -20 spends b's head handle exactly and brings its in to 0. z stays in all three
  // rows: it is linked to b, but a roll moves the cuts that end a and its partners, and z is at
  // neither side of one.
  const Case cases[] = {
      {10, false, {"a[0,110)@100 b[110,150)@30", "z[120,130)@0", "x[0,110)@100 y[110,150)@30"}},
      {-20, false, {"a[0,80)@100 b[80,150)@0", "z[120,130)@0", "x[0,80)@100 y[80,150)@0"}},
      // b belongs with no one: the sound's cut stays.
      {10, true, {"a[0,110)@100 b[110,150)@30", "z[120,130)@0", "x[0,100)@100 y[100,150)@20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.v1);
    Timeline t = linkedRow();
    // The edit is made before the roll, so cmdRoll sees b without a link and leaves the partner
    // cut out.
    if (c.unlinkNext) clip(t, "b")->link.clear();
    expectLayouts(applied(t, Op{.op = "roll", .clip = "a", .delta = c.delta}), c.want);
  }
}

TEST(Roll, Refusals) {
  struct Case {
    std::string locked;
    Op op;
    const char* msg;
  };
  // The row with A1 locked shows that a partner's track is tested as well as the named clip's. The
  // limits come from the smaller of two numbers: later it is min(50 - 1, 800) = 49, earlier it is
  // min(100 - 1, 20) = 20.
  const Case cases[] = {
      {"", {.clip = "q"}, "no clip q"},
      {"", {.clip = "b", .delta = 5}, "no clip right after src s3 on V1 to roll into"},
      {"V1", {.clip = "a", .delta = 5}, "track V1 is locked"},
      {"A1", {.clip = "a", .delta = 5}, "track A1 is locked"},
      // b's length bounds it here, b's head room there.
      {"",
       {.clip = "a", .delta = 50},
       "can roll at most 49 frames later between src s1 on V1 and src s3 on V1"},
      {"",
       {.clip = "a", .delta = -21},
       "can roll at most 20 frames earlier between src s1 on V1 and src s3 on V1"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.msg);
    Timeline t = linkedRow();
    lockTrack(t, c.locked);
    c.op.op = "roll";
    EXPECT_EQ(refused(t, c.op).Msg, c.msg);
  }
  // a's tail room bounds a roll later when it is the smaller.
  Timeline t = linkedRow();
  // From 895, 100 frames end at 995 of 1000, which leaves 5 frames of tail, fewer than the 49 that
  // b could give.
  clip(t, "a")->in = 895;
  EXPECT_EQ(refused(t, Op{.op = "roll", .clip = "a", .delta = 6}).Msg,
            "can roll at most 5 frames later between src s1 on V1 and src s3 on V1");
}

TEST(Slip, MovesTheInPointByTheFramesShown) {
  struct Case {
    double speed;
    bool ramp;
    int64_t delta;
    int64_t in;  // a's new in; its sound x plays at speed 1
  };
  // The slip is given in timeline frames and scaled to source frames: 3 at speed 2 adds 6, 3 at
  // speed 0.5 is 1.5 and adds 2, and -3 takes 2 away. Speed 0 counts as normal speed for a clip
  // that is not held. The last two rows use the handles of 100 and 800 to the full.
  const Case cases[] = {
      {0, false, 3, 103},   {2, false, 3, 106},
      {0.5, false, 3, 102}, {0.5, false, -3, 98},  // halves go away from zero
      {-2, false, 3, 106},  {0, true, 3, 103},     // a ramp's keys do not scale it
      {0, false, -100, 0},  {0, false, 800, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.speed) + " " + std::to_string(c.delta));
    Timeline t = linkedRow();
    Clip& a = *clip(t, "a");
    a.speed = c.speed;
    // A key of 2 beside a base speed of 0 tells the two apart: reading the key would give 106 and
    // not 103.
    if (c.ramp) a.anim["speed"] = {Key{.f = 0, .v = 2}};
    Timeline out = applied(t, Op{.op = "slip", .clip = "a", .delta = c.delta});
    EXPECT_EQ(clip(out, "a")->in, c.in);
    // The sound moves by the plain delta because each group member is scaled by its own speed.
    EXPECT_EQ(clip(out, "x")->in, 100 + c.delta);
    // The span is checked as well as in, since a slip must leave place and length alone.
    EXPECT_EQ(layout(out, "V1"), "a[0,100)@" + std::to_string(c.in) + " b[100,150)@20");
  }
}

TEST(Slip, HeldClipsSlipWithinTheirSource) {
  // k holds the last frame of the 100-frame s2; h holds a still.
  Clip k = clipOn("k", "V1", 0, 10, 99, "s2"), h = clipOn("h", "V2", 0, 10, 0, "st");
  k.freeze = h.freeze = true;
  const Timeline t = timelineOf({trackOf("V1"), trackOf("V2")}, {k, h});
  // Both refusals give the same range because it is counted from the held frame, not from the
  // delta: -99 reaches frame 0, and 100 - 99 - 1 = 0 frames are left after it.
  const char* const edge = "src s2 on V1 holds frame 99: it can slip -99 to 0 frames";
  EXPECT_EQ(refused(t, Op{.op = "slip", .clip = "k", .delta = 1}).Msg, edge);
  EXPECT_EQ(refused(t, Op{.op = "slip", .clip = "k", .delta = -100}).Msg, edge);
  EXPECT_EQ(clip(applied(t, Op{.op = "slip", .clip = "k", .delta = -99}), "k")->in, 0);
  // For a still the frame bound is skipped, so in may run to 500 although the source has one
  // frame.
  EXPECT_EQ(clip(applied(t, Op{.op = "slip", .clip = "h", .delta = 500}), "h")->in, 500);
}

TEST(Slip, Refusals) {
  Timeline t = linkedRow();
  EXPECT_EQ(refused(t, Op{.op = "slip", .clip = "q", .delta = 1}).Msg, "no clip q");
  // One frame past either handle is refused, and the message gives both limits whichever one was
  // broken.
  EXPECT_EQ(refused(t, Op{.op = "slip", .clip = "a", .delta = -101}).Msg,
            "src s1 on V1 can slip -100 to 800 frames");
  EXPECT_EQ(refused(t, Op{.op = "slip", .clip = "a", .delta = 801}).Msg,
            "src s1 on V1 can slip -100 to 800 frames");
  // The partner's handles bound the group too.
  clip(t, "x")->in = 50;
  // a alone could slip by -60. x, now starting at source frame 50, has 50 frames before it and
  // 1000 - 150 = 850 after, so it refuses for the group.
  EXPECT_EQ(refused(t, Op{.op = "slip", .clip = "a", .delta = -60}).Msg,
            "src s1 on A1 can slip -50 to 850 frames");
  // The same timeline is used again, but a slip of 1 fits both handles, so the lock is what is
  // reported.
  lockTrack(t, "A1");
  EXPECT_EQ(refused(t, Op{.op = "slip", .clip = "a", .delta = 1}).Msg, "track A1 is locked");
}

// V1: p[0,100)@pIn (s1), q[100,150)@20 (s3), r[150,200)@rIn (s4), then a
// gap and w[300,350)@0 (s1).
Timeline slideRow(int64_t pIn, int64_t rIn) {
  // The two parameters set the handles a slide of q draws on. With pIn at 895, p has 5 frames left
  // after it; with rIn at 5, r has 5 frames before it. r and w lie 100 frames apart, which gives
  // both an open side.
  return timelineOf({trackOf("V1")},
                    {clipOn("p", "V1", 0, 100, pIn, "s1"), clipOn("q", "V1", 100, 50, 20, "s3"),
                     clipOn("r", "V1", 150, 50, rIn, "s4"), clipOn("w", "V1", 300, 50, 0, "s1")});
}

TEST(Slide, NeighboursGiveAndTakeTheFrames) {
  struct Case {
    const char* clip;
    int64_t delta;
    const char* v1;
  };
  // q keeps its length and in point while p and r change: by -10, p loses 10 frames of tail and r
  // gains 10 at its head, going from 300 to 290. The rows with -99 and 49 leave the shrinking
  // neighbour one frame. When r slides right by 100, q stretches after it to 250, and w stays
  // because it did not touch r.
  const Case cases[] = {
      {"q", -10, "p[0,90)@100 q[90,140)@20 r[140,200)@290 w[300,350)@0"},
      {"q", 10, "p[0,110)@100 q[110,160)@20 r[160,200)@310 w[300,350)@0"},
      {"q", -99, "p[0,1)@100 q[1,51)@20 r[51,200)@201 w[300,350)@0"},
      {"q", 49, "p[0,149)@100 q[149,199)@20 r[199,200)@349 w[300,350)@0"},
      // Into a gap, up to the clip across it.
      {"w", -100, "p[0,100)@100 q[100,150)@20 r[150,200)@300 w[200,250)@0"},
      {"r", 100, "p[0,100)@100 q[100,250)@20 r[250,300)@300 w[300,350)@0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v1);
    Timeline out = applied(slideRow(100, 300), Op{.op = "slide", .clip = c.clip, .delta = c.delta});
    EXPECT_EQ(layout(out, "V1"), c.v1);
  }
}

TEST(Slide, Refusals) {
  struct Case {
    int64_t pIn, rIn;
    const char* clip;
    int64_t delta;
    const char* msg;
  };
  // The rows for q split the two checks: by -6, p has frames enough to lose but r lacks one of
  // handle, and by 6 with pIn at 895 the same holds the other way round. The rows for p, w and r
  // go one frame past the timeline start or the far side of the gap.
  const Case cases[] = {
      {100, 300, "q", -100, "src s3 on V1 would swallow src s1 on V1"},
      // Swallowing is told before the handle of the clip after.
      {100, 5, "q", -100, "src s3 on V1 would swallow src s1 on V1"},
      {100, 300, "q", 50, "src s3 on V1 would swallow src s4 on V1"},
      {100, 5, "q", -6, "src s4 on V1 has only 5 frames before its in point"},
      {895, 300, "q", 6, "src s1 on V1 has only 5 frames after its out point"},
      {100, 300, "p", -1, "src s1 on V1 has no room to slide -1"},
      {100, 300, "w", -101, "src s1 on V1 has no room to slide -101"},
      {100, 300, "r", 101, "src s4 on V1 has no room to slide 101"},
      {100, 300, "n", 1, "no clip n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    EXPECT_EQ(
        refused(slideRow(c.pIn, c.rIn), Op{.op = "slide", .clip = c.clip, .delta = c.delta}).Msg,
        c.msg);
  }
}

TEST(Slide, MovesTheLinkedGroup) {
  Timeline t = linkedRow();
  // b takes its frames from a, and y from x. z has no touching neighbour on V2, so it just moves
  // from 120 to 110.
  expectLayouts(applied(t, Op{.op = "slide", .clip = "b", .delta = -10}),
                {"a[0,90)@100 b[90,140)@20", "z[110,120)@0", "x[0,90)@100 y[90,140)@20"});
  // z belongs to b's group, so a lock on its track stops the slide.
  lockTrack(t, "V2");
  EXPECT_EQ(refused(t, Op{.op = "slide", .clip = "b", .delta = -10}).Msg, "track V2 is locked");
}

TEST(Split, CutsWhatSpansTheFrameAndKeepsPairsLinked) {
  struct Case {
    int64_t at;
    // Empty means that the split goes through the tracks that are not locked.
    std::vector<std::string> tracks;
    std::string locked;
    Want want;
  };
  // New clips and new links draw numbers from one counter, which is why the second right part is
  // c103: l102 went to their link. A right part's in point moves on by the frames left of the cut,
  // so b cut at 120 goes on from 20 + 20 = 40.
  const Case cases[] = {
      {40,
       {},
       "",
       {"a[0,40)@100 c101[40,100)@140 b[100,150)@20", "z[120,130)@0",
        "x[0,40)@100 c103[40,100)@140 y[100,150)@20"}},
      // z starts at 120, so it stays whole.
      {120,
       {},
       "",
       {"a[0,100)@100 b[100,120)@20 c101[120,150)@40", "z[120,130)@0",
        "x[0,100)@100 y[100,120)@20 c103[120,150)@40"}},
      {125,
       {},
       "",
       {"a[0,100)@100 b[100,125)@20 c101[125,150)@45", "z[120,125)@0 c103[125,130)@5",
        "x[0,100)@100 y[100,125)@20 c104[125,150)@45"}},
      {40,
       {"A1"},
       "",
       {"a[0,100)@100 b[100,150)@20", nullptr, "x[0,40)@100 c101[40,100)@140 y[100,150)@20"}},
      {40,
       {},
       "V1",
       {"a[0,100)@100 b[100,150)@20", nullptr, "x[0,40)@100 c101[40,100)@140 y[100,150)@20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.a1);
    // A fresh timeline per row also restarts the counter, so the ids in the layouts do not depend
    // on the order of rows.
    Timeline t = linkedRow();
    lockTrack(t, c.locked);
    Timeline out = applied(t, Op{.op = "split", .at = c.at, .tracks = c.tracks});
    expectLayouts(out, c.want);
  }

  // Both right parts share one new link, apart from the left parts.
  Timeline out = applied(linkedRow(), Op{.op = "split", .at = 125});
  EXPECT_EQ(clip(out, "b")->link, "l2");
  // z's right part joins the same new link, because z was in b's group before the cut.
  for (const char* id : {"c101", "c103", "c104"}) EXPECT_EQ(clip(out, id)->link, "l102") << id;
  // The counter holds the last number given out, here that of c104.
  EXPECT_EQ(out.next, 104);
}

TEST(Split, ReversePairKeepsItsLastFramesOnTheLeft) {
  // r and its sound rs play [10,40) of s1 backwards over [0,20).
  Clip r = linkedOn("r", "V1", 0, 20, 10, "s1", "l1"),
       rs = linkedOn("rs", "A1", 0, 20, 10, "s1", "l1");
  // Played backwards from in 10, the 20 frames run from source frame 29 down to 10. The left part
  // shows 29 to 25 and so gets in 25, and the right part shows 24 to 10 and keeps in 10. A forward
  // clip would do the reverse: left keeps in.
  r.speed = rs.speed = -1;
  const Timeline out =
      applied(timelineOf({trackOf("V1"), trackOf("A1")}, {r, rs}), Op{.op = "split", .at = 5});
  EXPECT_EQ(layout(out, "V1"), "r[0,5)@25 c101[5,20)@10");
  EXPECT_EQ(layout(out, "A1"), "rs[0,5)@25 c103[5,20)@10");
  EXPECT_EQ(clip(out, "r")->link, "l1");
  EXPECT_EQ(clip(out, "c101")->link, "l102");
  EXPECT_EQ(clip(out, "c103")->link, "l102");
}

TEST(Split, Refusals) {
  struct Case {
    int64_t at;
    std::vector<std::string> tracks;
    const char* msg;
    const char* hint;
  };
  // A clip must have frames on both sides of the cut, so 0, 100 and 150 find nothing, and neither
  // does 120 on V2, where z starts. One unknown name refuses the whole command even though A1 has
  // a clip under frame 40.
  const Case cases[] = {
      {0, {}, "no clip under frame 0 to cut", ""},
      {100, {}, "no clip under frame 100 to cut", ""},  // a cut already
      {150, {}, "no clip under frame 150 to cut", ""},
      {120, {"V2"}, "no clip under frame 120 to cut", ""},
      {40, {"A1", "V9"}, "no track V9: the timeline has V1, V2, A1, A2", kAddTrack},
      {40, {"A2"}, "track A2 is locked", ""},
  };
  Timeline t = linkedRow();
  // A2 is locked in each row but matters in the last alone: a locked track refuses the split when
  // it is named and is passed over otherwise.
  lockTrack(t, "A2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    EditError e = refused(t, Op{.op = "split", .at = c.at, .tracks = c.tracks});
    EXPECT_EQ(e.Msg, c.msg);
    EXPECT_EQ(e.Hint, c.hint);
  }
}

// V1: h[40,80)@0 of s1 at speed 2 (a ramp held at 2), with fades, linked
// to its sound hs on A1. V2: a title, a still and back[100,140)@10 playing
// backwards. Markers at 30, 50 and 70.
Timeline holdRow() {
  Clip h = linkedOn("h", "V1", 40, 40, 0, "s1", "l1");
  // Both the base speed and a key say 2, so the hold tests can tell whether each of them was
  // dropped.
  h.speed = 2;
  h.anim["speed"] = {Key{.f = 0, .v = 2}};
  // This key is not about speed, so it should survive in the held part.
  h.anim["opacity"] = {Key{.f = 20, .v = 0.5}};
  h.fade_in = 3;
  h.fade_out = 4;
  h.dissolve = 2;
  // Backwards from in 10 over 40 frames, its first picture is source frame 10 + 40 - 1 = 49, not
  // its in.
  Clip back = clipOn("back", "V2", 100, 40, 10, "s1");
  back.speed = -1;
  Timeline t = timelineOf({trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")},
                          {h, titleOn("t", "V2", 0, 10), clipOn("still", "V2", 20, 10, 0, "st"),
                           back, linkedOn("hs", "A1", 40, 40, 0, "s1", "l1")});
  // One marker before the hold at 50, one right on it and one after it, to show which of them
  // shift.
  t.markers = {markerAt("m1", 30), markerAt("m2", 50), markerAt("m3", 70)};
  return t;
}

TEST(Hold, CutsInAHeldFrameOnEveryUnlockedTrack) {
  struct Case {
    std::string locked;
    const char *v1, *a1, *held;
  };
  // Frame 50 is 10 frames into h, which at speed 2 shows source frame 20: the held part and the
  // part after it both start there. The sound runs at normal speed and goes on from 10. The held
  // clip is numbered last, so it is c104 when the sound was cut too and c103 when it was not.
  const Case cases[] = {
      {"", "h[40,50)@0 c104[50,60)@20 c101[60,90)@20", "hs[40,50)@0 c103[60,90)@10", "c104"},
      // The sound stays whole where its track is locked.
      {"A1", "h[40,50)@0 c103[50,60)@20 c101[60,90)@20", "hs[40,80)@0", "c103"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v1);
    Timeline t = holdRow();
    lockTrack(t, c.locked);
    Timeline out = applied(t, Op{.op = "hold", .clip = "h", .len = 10, .at = 50});
    EXPECT_EQ(layout(out, "V1"), c.v1);
    EXPECT_EQ(layout(out, "A1"), c.a1);
    // The marker exactly at the hold moves with what follows, from 50 to 60.
    EXPECT_THAT(markerPlaces(out), ElementsAre(30, 60, 80));

    // The held part is a copy of the picture, so what belongs to its motion, its link and its
    // edges has to be reset, or it would move with the sound and fade within the clip.
    const Clip& held = *clip(out, c.held);
    EXPECT_TRUE(held.freeze);
    EXPECT_EQ(held.speed, 0);
    EXPECT_EQ(held.link, "");
    EXPECT_EQ(held.fade_in, 0);
    EXPECT_EQ(held.fade_out, 0);
    EXPECT_EQ(held.dissolve, 0);
    EXPECT_FALSE(held.anim.contains("speed"));
    EXPECT_TRUE(held.anim.contains("opacity"));  // the part it copies keeps its looks
    // The part after the hold plays on as before.
    EXPECT_FALSE(clip(out, "c101")->freeze);
    EXPECT_EQ(clip(out, "c101")->speed, 2);
    // The right part has the same new link whether or not the sound was cut.
    EXPECT_EQ(clip(out, "c101")->link, "l102");
  }
}

TEST(Hold, WithoutLenFreezesTheRestOfTheClip) {
  struct Case {
    const char* clip;
    int64_t at;
    const char* held;  // the part that now holds
    const char* track;
    const char* layout;
    int64_t in;
    // The in point from before the hold, expected just where the hold had to change it.
    std::optional<int64_t> heldFrom;
  };
  // Without a length nothing is inserted: the clip is cut at the frame and its right part holds to
  // the old end, 80. At a clip's first frame there is no left part, so no new clip appears. For
  // back the held frame is 49 and the old in, 10, is kept aside.
  const Case cases[] = {
      {"h", 50, "c101", "V1", "h[40,50)@0 c101[50,80)@20", 20, std::nullopt},
      // From its first frame the clip itself holds; a backwards clip shows
      // another frame than its in there, so the old in is kept.
      {"h", 40, "h", "V1", "h[40,80)@0", 0, std::nullopt},
      {"back", 100, "back", "V2", "t[0,10)@0 still[20,30)@0 back[100,140)@49", 49, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    Timeline out = applied(holdRow(), Op{.op = "hold", .clip = c.clip, .at = c.at});
    EXPECT_EQ(layout(out, c.track), c.layout);
    const Clip& held = *clip(out, c.held);
    EXPECT_TRUE(held.freeze);
    EXPECT_EQ(held.in, c.in);
    EXPECT_EQ(held.speed, 0);
    EXPECT_EQ(held.link, "");
    EXPECT_FALSE(held.anim.contains("speed"));
    EXPECT_EQ(held.held_from, c.heldFrom);
    // The sound is not cut and plays on; markers stay.
    EXPECT_EQ(layout(out, "A1"), "hs[40,80)@0");
    EXPECT_EQ(clip(out, "hs")->link, "l1");
    EXPECT_THAT(markerPlaces(out), ElementsAre(30, 50, 70));
  }
}

TEST(Hold, Refusals) {
  struct Case {
    std::string locked;
    Op op;
    const char* msg;
  };
  // h covers 40 to 80 with the end left out, so 80 is refused and the message gives 79 as the last
  // frame. The lock row uses a frame that would otherwise be fine.
  const Case cases[] = {
      {"", {.clip = "q", .at = 50}, "no clip q"},
      {"V1", {.clip = "h", .at = 50}, "track V1 is locked"},
      {"",
       {.clip = "t", .at = 5},
       "the title “Hello” on V2 is not a picture from a source; only a video's frame can be held"},
      {"", {.clip = "still", .at = 25}, "src st on V2 is a still: it holds already"},
      {"", {.clip = "h", .at = 39}, "frame 39 is not on src s1 on V1 (40–79)"},
      {"", {.clip = "h", .at = 80}, "frame 80 is not on src s1 on V1 (40–79)"},
      {"",
       {.clip = "h", .len = -1, .at = 50},
       "len is the frames to hold, above 0 (none holds the rest of the clip)"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.msg);
    Timeline t = holdRow();
    lockTrack(t, c.locked);
    c.op.op = "hold";
    EXPECT_EQ(refused(t, c.op).Msg, c.msg);
  }
  Timeline t = holdRow();
  // Set after the table, on a timeline of its own, because the rows share an h that plays.
  clip(t, "h")->freeze = true;
  EXPECT_EQ(refused(t, Op{.op = "hold", .clip = "h", .at = 50}).Msg,
            "src s1 on V1 holds a frame already");
}

TEST(Move, TakesTheGroupOutThenOverwritesItsNewPlace) {
  struct Case {
    Op op;
    Want want;
  };
  // Moved to 30, a covers [30,130) and takes b's first 30 frames; the rest becomes c101 at 130
  // with in 20 + 30 = 50. On V2 it covers z completely, so z is gone, and b stays whole. Moving b
  // to 0 is a shift of -100, which takes z from 120 to 20 and leaves the second half of a from in
  // 150.
  const Case cases[] = {
      // Over its own old place; b is cut at a's new end and its rest stays.
      {{.clip = "a", .at = 30},
       {"a[30,130)@100 c101[130,150)@50", "z[120,130)@0", "x[30,130)@100 c103[130,150)@50"}},
      // Only the named clip changes track.
      {{.clip = "a", .at = 30, .track = "V2"},
       {"b[100,150)@20", "a[30,130)@100", "x[30,130)@100 c101[130,150)@50"}},
      {{.clip = "a", .at = 30, .track = "V1"},
       {"a[30,130)@100 c101[130,150)@50", "z[120,130)@0", "x[30,130)@100 c103[130,150)@50"}},
      // No at is frame 0; the partners keep their offsets.
      {{.clip = "b"}, {"b[0,50)@20 c101[50,100)@150", "z[20,30)@0", "y[0,50)@20 c103[50,100)@150"}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.want.v1);
    Timeline t = linkedRow();
    t.markers = {markerAt("m1", 40)};
    c.op.op = "move";
    Timeline out = applied(t, c.op);
    expectLayouts(out, c.want);
    // A move shifts no time on the timeline, so markers keep their place.
    EXPECT_THAT(markerPlaces(out), ElementsAre(40));
  }

  // So far out that the end passes the frame range: emptying the new place
  // must not overflow.
  const int64_t far = std::numeric_limits<int64_t>::max() - 50;
  // Both a and x are 100 long, so their ends would lie 50 past the highest frame.
  Timeline out = applied(linkedRow(), Op{.op = "move", .clip = "a", .at = far});
  EXPECT_EQ(clip(out, "a")->at, far);
  EXPECT_EQ(clip(out, "x")->at, far);
  EXPECT_EQ(layout(out, "V2"), "z[120,130)@0");
}

// Commands with the far ends of the frame range, on their own and on a
// clip a batch has already moved to the end of it: sums saturate, so each
// lands or is refused, and nothing overflows on the way.
TEST(FarOff, FramesStayDefinedAtTheEndsOfTheRange) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // b is 50 long, so from here its end does not fit in the range either. Its partners y and z go
  // along with the same shift.
  const Op away{.op = "move", .clip = "b", .at = kMax - 20};
  struct Case {
    bool afterAway;
    Op op;
    const char* msg;  // null: it lands
  };
  // Deltas of kMin are the ones that cannot be negated exactly, and the messages still name the
  // ordinary limits. The rows after the move pair a command with a clip whose end is already at
  // the top of the range: shrinking, slipping, cutting, holding and moving back land, growing or
  // sliding on is refused.
  const Case cases[] = {
      {false,
       {.op = "trim", .clip = "a", .edge = "head", .delta = kMin},
       "src s1 on V1 has only 100 frames before its in point"},
      {false,
       {.op = "trim", .clip = "a", .edge = "head", .delta = kMax},
       "a trim of 9223372036854775807 would leave nothing of src s1 on V1"},
      {false,
       {.op = "trim", .clip = "a", .edge = "tail", .delta = kMin, .ripple = true},
       "a trim of -9223372036854775808 would leave nothing of src s1 on V1"},
      {false,
       {.op = "trim", .clip = "a", .edge = "tail", .delta = kMax},
       "src s1 on V1 has only 800 frames after its out point"},
      {false,
       {.op = "roll", .clip = "a", .delta = kMax},
       "can roll at most 49 frames later between src s1 on V1 and src s3 on V1"},
      {false,
       {.op = "roll", .clip = "a", .delta = kMin},
       "can roll at most 20 frames earlier between src s1 on V1 and src s3 on V1"},
      {false,
       {.op = "slip", .clip = "a", .delta = kMin},
       "src s1 on V1 can slip -100 to 800 frames"},
      {false,
       {.op = "slide", .clip = "b", .delta = kMax},
       "src s3 on V1 has no room to slide 9223372036854775807"},
      {false,
       {.op = "slide", .clip = "b", .delta = kMin},
       "src s3 on V1 would swallow src s1 on V1"},
      {false, {.op = "split", .at = kMax}, "no clip under frame 9223372036854775807 to cut"},
      {false, {.op = "hold", .clip = "a", .len = kMax, .at = 50}, nullptr},
      {false,
       {.op = "move", .clip = "a", .at = kMin},
       "src s1 on V1 would start before the timeline"},
      {true, {.op = "trim", .clip = "b", .edge = "tail", .delta = -5, .ripple = true}, nullptr},
      {true, {.op = "trim", .clip = "b", .edge = "head", .delta = 5, .ripple = true}, nullptr},
      // Its end is the last frame of the range: it cannot grow.
      {true,
       {.op = "trim", .clip = "b", .edge = "tail", .delta = 5},
       "src s3 on V1 would run over the clip after it (use roll)"},
      {true, {.op = "slide", .clip = "b", .delta = 1}, "src s3 on V1 has no room to slide 1"},
      {true, {.op = "slip", .clip = "b", .delta = 3}, nullptr},
      {true, {.op = "split", .at = kMax - 10}, nullptr},
      {true, {.op = "hold", .clip = "b", .len = 5, .at = kMax - 10}, nullptr},
      {true, {.op = "move", .clip = "b", .at = 200}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op.op + " " + std::to_string(c.op.delta) + (c.afterAway ? " after away" : ""));
    std::vector<Op> batch{c.op};
    // Put in front, so the command under test meets the clip where the move left it.
    if (c.afterAway) batch.insert(batch.begin(), away);
    Applied r = Apply(sources(), linkedRow(), batch);
    // The result must be a failure before its error is read, hence ASSERT and not EXPECT.
    if (c.msg) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().Msg, c.msg);
    } else {
      EXPECT_TRUE(r.ok()) << r.error().message();
    }
  }
}

TEST(Move, Refusals) {
  struct Case {
    std::string locked;
    Op op;
    const char* msg;
    const char* hint;
  };
  // V2 locked refuses for two reasons: in the first such row b's partner z is on it, in the second
  // it is where a should go. Moving z to 10 shifts its group by -110, so b would start at -10 and
  // is named, although z itself would fit.
  const Case cases[] = {
      {"", {.clip = "q"}, "no clip q", ""},
      {"V2", {.clip = "b", .at = 110}, "track V2 is locked", ""},
      {"V2", {.clip = "a", .track = "V2"}, "track V2 is locked", ""},
      {"", {.clip = "a", .track = "V9"}, "no track V9: the timeline has V1, V2, A1, A2", kAddTrack},
      {"", {.clip = "a", .track = "A2"}, "A2 is a audio track", ""},
      {"", {.clip = "x", .track = "V2"}, "V2 is a video track", ""},
      // The partner that would leave the timeline is named.
      {"", {.clip = "z", .at = 10}, "src s3 on V1 would start before the timeline", ""},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.msg);
    Timeline t = linkedRow();
    lockTrack(t, c.locked);
    c.op.op = "move";
    // The hint is compared in each row, so the plain refusals are also shown to carry none.
    EditError e = refused(t, c.op);
    EXPECT_EQ(e.Msg, c.msg);
    EXPECT_EQ(e.Hint, c.hint);
  }
}

}  // namespace
}  // namespace tulvo::engine
