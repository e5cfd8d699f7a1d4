/*
 * Runs the placement commands on small hand-built timelines and compares the result or the
 * refusal. Timelines are built by pairs() and twoTracks(), with variants that add made clips or
 * linked partners, and each op goes through applied() or refused(), which take the timeline as
 * const, so one can serve several ops. Expected layouts spell out exact new ids, so they also fix
 * the order in which a command cuts and places: a change that takes one id more or less shows up
 * here even when the frames are right.
 */
#include "internal/engine/edit/placement.h"

#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/edit/structure_fixture_test.h"
#include "internal/engine/model/layout_test.h"
#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;

// The hint expected with an unknown track name, shared by the cut-in and the lift and extract
// refusals.
const char* const kAddTrack = "timeline.track_add (kind video or audio) adds one";

// The lengths matter to the range tests: s2 has just 100 frames, the length of c1 and c3. The two
// flags give picture and sound, so pic has no sound and snd has no picture.
const Sources& sources() {
  static const Sources s =
      tableOf({sourceOf("s1", 1000), sourceOf("s2", 100), sourceOf("pic", 500, true, false),
               sourceOf("snd", 500, false, true)});
  return s;
}

// V1 and A1 hold two linked picture-and-sound pairs: c1/c3 over [0, 100)
// and c2/c4 over [100, 150). V2 and A2 are empty.
Timeline pairs() {
  // The second pair starts at source frame 200 rather than 100, so a layout shows which pair a cut
  // piece came from.
  Clip c1 = clipOn("c1", "V1", 0, 100), c2 = clipOn("c2", "V1", 100, 50, 200);
  Clip c3 = clipOn("c3", "A1", 0, 100), c4 = clipOn("c4", "A1", 100, 50, 200);
  c1.media = c2.media = "v1";
  c1.link = c3.link = "l1";
  c2.link = c4.link = "l2";
  // The clip order matters: the replace test reaches c3 by its index, 2.
  return timelineOf({trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")}, {c1, c2, c3, c4});
}

// An empty id locks nothing, which lets table cases leave the lock out. Another id must name a
// track of t, as the result is dereferenced unchecked.
void lockTrack(Timeline& t, const std::string& id) {
  if (!id.empty()) track(t, id)->lock = true;
}

Timeline applied(const Timeline& t, const Op& op) { return appliedOn(sources(), t, op); }
EditError refused(const Timeline& t, const Op& op) { return refusedOn(sources(), t, op); }

TEST(Insert, OpensEveryUnlockedTrackAndLinksTheNewPair) {
  Timeline t = pairs();
  t.markers = {markerAt("m1", 40), markerAt("m2", 30)};
  Timeline out = applied(t, Op{.op = "insert", .src = "s2", .in = 10, .len = 10, .at = 40});

  // A layout entry reads id[start,end)@source frame. c1 is cut at 40; its right piece c101 starts
  // at 50 after the move and still shows source frame 40.
  EXPECT_EQ(layout(out, "V1"), "c1[0,40)@0 c105[40,50)@10 c101[50,110)@40 c2[110,160)@200");
  EXPECT_EQ(layout(out, "A1"), "c3[0,40)@0 c106[40,50)@10 c103[50,110)@40 c4[110,160)@200");
  // The right pieces of the cut pair stay linked to each other, apart from
  // the left pieces.
  EXPECT_EQ(clip(out, "c1")->link, "l1");
  EXPECT_EQ(clip(out, "c101")->link, "l102");
  EXPECT_EQ(clip(out, "c103")->link, "l102");
  EXPECT_EQ(clip(out, "c105")->link, "l104");
  EXPECT_EQ(clip(out, "c106")->link, "l104");
  EXPECT_EQ(clip(out, "c105")->media, "v1");
  EXPECT_EQ(clip(out, "c106")->media, "");
  EXPECT_EQ(clip(out, "c106")->src, "s2");
  // Clips and links draw numbers from one counter: c101 and l102 for the first cut, c103 for the
  // second, then l104, c105 and c106 for the new pair. next holds the last number used.
  EXPECT_EQ(out.next, 106);
  EXPECT_THAT(markerPlaces(out), ElementsAre(30, 50));  // the one at 40 moved
}

TEST(Insert, LeavesALockedTrackWhole) {
  Timeline t = pairs();
  lockTrack(t, "A1");
  // Naming A2 keeps the sound off the locked track. A1 neither opens nor moves, so c4 stays at 100
  // while its partner c2 goes to 110.
  Timeline out =
      applied(t, Op{.op = "insert", .src = "s2", .in = 10, .len = 10, .at = 40, .a = "A2"});
  EXPECT_EQ(layout(out, "A1"), "c3[0,100)@0 c4[100,150)@200");
  EXPECT_EQ(layout(out, "V1"), "c1[0,40)@0 c104[40,50)@10 c101[50,110)@40 c2[110,160)@200");
  EXPECT_EQ(layout(out, "A2"), "c105[40,50)@10");
}

TEST(Insert, SoundOnlySourceMakesOneUnlinkedClip) {
  // Frame 200 lies past the last clip, which ends at 150, so nothing is cut and c101 is the first
  // new id. A lone clip takes no link number either, so the counter stops at 101.
  Timeline out = applied(pairs(), Op{.op = "insert", .src = "snd", .len = 10, .at = 200});
  EXPECT_EQ(layout(out, "V1"), "c1[0,100)@0 c2[100,150)@200");
  EXPECT_EQ(layout(out, "A1"), "c3[0,100)@0 c4[100,150)@200 c101[200,210)@0");
  EXPECT_EQ(clip(out, "c101")->link, "");
  EXPECT_EQ(out.next, 101);
}

TEST(Overwrite, CutsAwayWhatLiesUnderTheRange) {
  struct Case {
    int64_t at, len;
    const char* v1;
    const char* a1;
  };
  // In the last case V1 is cut at 80 (c101, l102) and at 120 (c103, l104), then A1 gives c105 and
  // c106, which reuse those links. The new pair takes l107, c108 and c109. c103 shows frame 220
  // because c2 began at 200 and lost 20 frames.
  const Case cases[] = {
      // The second half keeps showing its frames under a new id.
      {0, 50, "c105[0,50)@0 c101[50,100)@50 c2[100,150)@200",
       "c106[0,50)@0 c103[50,100)@50 c4[100,150)@200"},
      {50, 50, "c1[0,50)@0 c105[50,100)@0 c2[100,150)@200",
       "c3[0,50)@0 c106[50,100)@0 c4[100,150)@200"},
      // Across a cut: both neighbours lose their part inside.
      {80, 40, "c1[0,80)@0 c108[80,120)@0 c103[120,150)@220",
       "c3[0,80)@0 c109[80,120)@0 c106[120,150)@220"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    Timeline t = pairs();
    // Frame 90 falls inside two of the three ranges, and the marker stays there each time.
    t.markers = {markerAt("m1", 90)};
    Timeline out = applied(t, Op{.op = "overwrite", .src = "s2", .len = c.len, .at = c.at});
    EXPECT_EQ(layout(out, "V1"), c.v1);
    EXPECT_EQ(layout(out, "A1"), c.a1);
    EXPECT_THAT(markerPlaces(out), ElementsAre(90));
  }
}

TEST(CutIn, RefusesWithTheRangeAndTrackSentences) {
  struct Case {
    Op op;
    const char* msg;
    const char* hint;
  };
  // The ops carry no command name; the loop below fills it in, so insert and overwrite must refuse
  // with the same words. The hint about holding a frame comes only when the source has some frames
  // from the start asked for: 10 from frame 90, none from 120.
  const Case cases[] = {
      {{.src = "nope", .len = 10}, "no source nope", ""},
      {{.src = "s2", .media = "v9", .len = 10}, "src s2 has no v9", ""},
      {{.src = "s2"}, "len must be above 0", ""},
      {{.src = "s2", .in = 90, .len = 20},
       "frames 90–110 are outside src s2 (0–100): it has 10 from frame 90",
       "to hold a frame longer than that, cut in what there is and use retime.freeze (frame, or "
       "last) then clip.trim its tail, or retime.hold with len inside a clip"},
      {{.src = "s2", .in = 120, .len = 5}, "frames 120–125 are outside src s2 (0–100)", ""},
      {{.src = "s2", .len = 10, .at = -1}, "at must be 0 or later", ""},
      {{.src = "s2", .len = 10, .v = "none", .a = "NONE"}, "nothing of src s2 to cut in", ""},
      {{.src = "s2", .len = 10, .v = "A1"}, "A1 is not a video track", ""},
      {{.src = "s2", .len = 10, .a = "V1"}, "V1 is not an audio track", ""},
      {{.src = "s2", .len = 10, .v = "V9"},
       "no track V9: the timeline has V1, V2, A1, A2",
       kAddTrack},
      {{.src = "s2", .len = 10, .v = "V2"}, "track V2 is locked", ""},
  };
  Timeline t = pairs();
  // Only the last case names V2, so the lock does not disturb the others.
  lockTrack(t, "V2");
  for (const char* name : {"insert", "overwrite"})
    for (Case c : cases) {
      c.op.op = name;
      SCOPED_TRACE(std::string(name) + ": " + c.msg);
      EditError e = refused(t, c.op);
      EXPECT_EQ(e.Msg, c.msg);
      EXPECT_EQ(e.Hint, c.hint);
    }
}

// V2 holds a title, a motion clip and an adjustment layer.
Timeline withMadeClips() {
  Timeline t = pairs();
  // The made clips go after those of pairs() and do not overlap on V2, so the timeline itself is
  // valid and a refusal comes from the op.
  t.clips.push_back(titleOn("t1", "V2", 0, 50));
  Clip mo = clipOn("mo", "V2", 60, 10, 0, "");
  mo.motion.emplace().name = "Spin";
  t.clips.push_back(mo);
  Clip ad = clipOn("ad", "V2", 80, 10, 0, "");
  ad.adjustment = true;
  t.clips.push_back(ad);
  return t;
}

TEST(Replace, TakesOtherFramesInPlace) {
  Timeline t = pairs();
  t.clips.edit(2).media = "v1";  // a stray version on the sound clip c3
  // The op names no version, so the clip gets the first one of pic. Its 100 frames from frame 5
  // end at 105, well within the 500 there.
  Timeline out = applied(t, Op{.op = "replace", .clip = "c1", .src = "pic", .in = 5});
  // Refers into out, so it must not be read after out is assigned again below.
  const Clip& c1 = *clip(out, "c1");
  EXPECT_EQ(c1.src, "pic");
  EXPECT_EQ(c1.media, "v1");  // the first version
  EXPECT_EQ(c1.in, 5);
  EXPECT_EQ(layout(out, "V1"), "c1[0,100)@5 c2[100,150)@200");
  EXPECT_EQ(c1.link, "l1");
  EXPECT_EQ(clip(out, "c3")->src, "s1");  // partners are left alone

  // Sound takes no version; the range may end on the source's last frame.
  out = applied(t, Op{.op = "replace", .clip = "c3", .src = "s2"});
  EXPECT_EQ(clip(out, "c3")->src, "s2");
  EXPECT_EQ(clip(out, "c3")->media, "");
  // c3 is 100 frames long, so starting at 1 would end at 101, one past the end of s2.
  EditError e = refused(t, Op{.op = "replace", .clip = "c3", .src = "s2", .in = 1});
  EXPECT_EQ(e.Msg, "src s2 has no frames 1–101");
}

TEST(Replace, Refusals) {
  struct Case {
    std::string locked;
    Op op;
    const char* msg;
    const char* hint;
  };
  // Sources snd and pic hold 500 frames, enough for the 100-frame clips, so those cases pass the
  // range check and reach the check for picture or sound.
  const Case cases[] = {
      {"", {.clip = "c9", .src = "s1"}, "no clip c9", ""},
      {"V1", {.clip = "c1", .src = "s1"}, "track V1 is locked", ""},
      {"",
       {.clip = "t1", .src = "s1"},
       "the title “Hello” on V2 is a title, so it can’t take a source’s frames",
       "change its text with set"},
      {"",
       {.clip = "mo", .src = "s1"},
       "the motion clip Spin on V2 is a motion clip, so it can’t take a source’s frames",
       "change it with motion.set"},
      {"",
       {.clip = "ad", .src = "s1"},
       "the adjustment layer on V2 has no picture of its own, so it can’t take a source’s frames",
       ""},
      {"", {.clip = "c1", .src = "nope"}, "no source nope", ""},
      {"", {.clip = "c1", .src = "s1", .in = -1}, "src s1 has no frames -1–99", ""},
      {"", {.clip = "c1", .src = "s1", .media = "v9"}, "src s1 has no v9", ""},
      {"", {.clip = "c1", .src = "snd"}, "src snd has no picture", ""},
      {"", {.clip = "c3", .src = "pic"}, "src pic has no sound", ""},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.msg);
    Timeline t = withMadeClips();
    lockTrack(t, c.locked);
    c.op.op = "replace";
    EditError e = refused(t, c.op);
    EXPECT_EQ(e.Msg, c.msg);
    EXPECT_EQ(e.Hint, c.hint);
  }
}

// One 30-frame clip on each of V1 and V2, markers at 12 and 25.
Timeline twoTracks() {
  Timeline t = timelineOf({trackOf("V1"), trackOf("V2"), trackOf("A1")},
                          {clipOn("x1", "V1", 0, 30), clipOn("y1", "V2", 0, 30)});
  // For the range [10, 20) used below, one marker lies inside and one after it.
  t.markers = {markerAt("m1", 12), markerAt("m2", 25)};
  return t;
}

TEST(LiftExtract, EmptyTheRangeAndCloseItOnExtract) {
  struct Case {
    const char* op;
    std::vector<std::string> tracks;
    std::string locked;
    const char* v1;
    const char* v2;
    std::vector<int64_t> markers;
  };
  // Extract moves what stands at 20 or later by -10: the marker at 25 goes to 15, while the one at
  // 12, inside the range, stays. The numbers 101 and 103 go to the inner pieces, which are
  // removed.
  const Case cases[] = {
      // Each track is cut at both ends: the piece inside goes, the piece
      // after it keeps its frames under the second new id.
      {"lift", {}, "", "x1[0,10)@0 c102[20,30)@20", "y1[0,10)@0 c104[20,30)@20", {12, 25}},
      {"extract", {}, "", "x1[0,10)@0 c102[10,20)@20", "y1[0,10)@0 c104[10,20)@20", {12, 15}},
      // Named tracks close up alone and the markers stay.
      {"extract", {"V1"}, "", "x1[0,10)@0 c102[10,20)@20", "y1[0,30)@0", {12, 25}},
      // A track named twice closes once.
      {"extract", {"V1", "V1"}, "", "x1[0,10)@0 c102[10,20)@20", "y1[0,30)@0", {12, 25}},
      {"lift", {}, "V2", "x1[0,10)@0 c102[20,30)@20", "y1[0,30)@0", {12, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.tracks.size()) + c.locked);
    Timeline t = twoTracks();
    lockTrack(t, c.locked);
    Timeline out = applied(t, Op{.op = c.op, .from = 10, .to = 20, .tracks = c.tracks});
    EXPECT_EQ(layout(out, "V1"), c.v1);
    EXPECT_EQ(layout(out, "V2"), c.v2);
    EXPECT_EQ(markerPlaces(out), c.markers);
  }
}

TEST(LiftExtract, Refusals) {
  struct Case {
    int64_t from, to;
    std::vector<std::string> tracks;
    const char* msg;
    const char* hint;
  };
  // A negative start gets the same sentence as an empty range. A bad name after a good one refuses
  // the whole op. Locked V2 is refused because it is named; with no tracks given it would be
  // passed over.
  const Case cases[] = {
      {10, 10, {}, "the range 10–10 is empty", ""},
      {20, 10, {}, "the range 20–10 is empty", ""},
      {-1, 5, {}, "the range -1–5 is empty", ""},
      {0, 5, {"V1", "V9"}, "no track V9: the timeline has V1, V2, A1", kAddTrack},
      {0, 5, {"V2"}, "track V2 is locked", ""},
  };
  Timeline t = twoTracks();
  lockTrack(t, "V2");
  for (const char* name : {"lift", "extract"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.msg);
      EditError e = refused(t, Op{.op = name, .from = c.from, .to = c.to, .tracks = c.tracks});
      EXPECT_EQ(e.Msg, c.msg);
      EXPECT_EQ(e.Hint, c.hint);
    }
}

// pairs() with clips linked to the second pair on V2 and on a locked A2.
Timeline pairsWithPartners() {
  Timeline t = pairs();
  Clip v5 = clipOn("v5", "V2", 120, 10), a6 = clipOn("a6", "A2", 130, 10);
  // This makes l2 a group of four: c2, c4, v5 and a6. Deleting c1 takes only its own group, c1 and
  // c3, so these four remain to show how partners move.
  v5.link = a6.link = "l2";
  t.clips.push_back(v5);
  t.clips.push_back(a6);
  track(t, "A2")->lock = true;
  return t;
}

TEST(Delete, RemovesLinkedClipsAndRipplesTheirPartnersOnce) {
  struct Case {
    Op op;
    const char *v1, *a1, *v2;
  };
  // The gap is [0, 100) on both V1 and A1, so c2 and c4 move from 100 to 0 and v5 from 120 to 20.
  // Following both gaps would put v5 at -80.
  const Case cases[] = {
      {{.clip = "c1"}, "c2[100,150)@200", "c4[100,150)@200", "v5[120,130)@0"},
      // The partner on V2 follows the gap once although both V1 and A1
      // close it; the one on locked A2 stays.
      {{.clip = "c1", .ripple = true}, "c2[0,50)@200", "c4[0,50)@200", "v5[20,30)@0"},
      // Naming both clips of one group removes and closes each once.
      {{.clip = "c3", .clips = {"c1"}, .ripple = true},
       "c2[0,50)@200",
       "c4[0,50)@200",
       "v5[20,30)@0"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.v1);
    c.op.op = "delete";
    Timeline out = applied(pairsWithPartners(), c.op);
    EXPECT_EQ(layout(out, "V1"), c.v1);
    EXPECT_EQ(layout(out, "A1"), c.a1);
    EXPECT_EQ(layout(out, "V2"), c.v2);
    EXPECT_EQ(layout(out, "A2"), "a6[130,140)@0");
  }
}

TEST(Delete, RippleClosesGapsOfOneTrackFromTheLatestBack) {
  Clip g3 = clipOn("g3", "V1", 40, 10), g4 = clipOn("g4", "V2", 40, 10);
  g3.link = g4.link = "lx";
  Timeline t = timelineOf({trackOf("V1"), trackOf("V2")},
                          {clipOn("g1", "V1", 0, 10), clipOn("g2", "V1", 20, 10), g3, g4});
  // V2 loses no clip, so g4 moves only as the partner of g3: from 40 to 30 to 20, one step for
  // each gap on V1.
  Timeline out = applied(t, Op{.op = "delete", .clips = {"g1", "g2"}, .ripple = true});
  // Two gaps before it: the partner follows both.
  EXPECT_EQ(layout(out, "V1"), "g3[20,30)@0");
  EXPECT_EQ(layout(out, "V2"), "g4[20,30)@0");
}

TEST(Delete, Refusals) {
  Timeline t = pairs();
  EXPECT_EQ(refused(t, Op{.op = "delete"}).Msg, "no clips named");
  // The good name c1 comes first, yet the unknown c9 refuses the whole delete.
  EXPECT_EQ(refused(t, Op{.op = "delete", .clips = {"c1", "c9"}}).Msg, "no clip c9");
  // c1 itself lies on unlocked V1; its linked partner c3 on A1 is what blocks the delete.
  lockTrack(t, "A1");
  EXPECT_EQ(refused(t, Op{.op = "delete", .clip = "c1"}).Msg, "track A1 is locked");
}

}  // namespace
}  // namespace tulvo::engine
