/*
 * Pins down how findings are named, sorted and compared, and what the checks for gaps, overlaps,
 * flashes, dissolves, offline media, refused filters and sync say about small timelines. Clips go
 * onto a timeline, are looked up in a source table, and the findings are held to exact ids, frames
 * and messages. Two such lists, before and after an edit, then go through compare, which tells new
 * from resolved by id. The dissolve arithmetic and the search for touching clips are also tested
 * directly. One source table is shared and never changed; tests that mix frame rates build their
 * own.
 */
#include "internal/engine/checks/checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/checks/checks_fixture_test.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/vocab.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Built on the first call and then shared by reference, so tests must not depend on changing it.
// The lengths are part of the expected results: 1000 frames of s1 set the tails and media ends
// below, and the 2 frames of blip let a very short sound be used whole. pic has no sound, snd and
// blip have no picture, and two has a second picture version, v2.
const Sources& sources() {
  static const Sources s = [] {
    Source still = sourceOf("still", 1);
    still.still = true;
    Source two = sourceOf("two", 1000);
    two.media.push_back(mediaOf("v2"));
    return tableOf({sourceOf("s1", 1000), sourceOf("s2", 100), sourceOf("s3", 100),
                    sourceOf("pic", 500, true, false), sourceOf("snd", 500, false, true),
                    sourceOf("blip", 2, false, true), still, two});
  }();
  return s;
}

Timeline onTracks(std::vector<Clip> clips) {
  return timelineOf({trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")}, std::move(clips));
}

// Goes through add so that the id is formed as the checks form it. The message is passed as an
// argument to "{}", so braces in it would not be read as a format.
Finding finding(std::string check, std::string clip, int64_t at, std::string msg = "m") {
  std::vector<Finding> out;
  add(out, check, clip, at, "{}", msg);
  return out[0];
}

TEST(Compare, EmptyTimelineRunsEveryFastCheckAndFindsNothing) {
  const std::vector<Finding> none = Check(sources(), onTracks({}));
  EXPECT_THAT(none, IsEmpty());

  // With nothing found on either side, the lists of what ran and what did not are still filled in,
  // so an empty result can be told from checks that were never run.
  const Checks c = compare(none, none);
  EXPECT_THAT(c.added, IsEmpty());
  EXPECT_THAT(c.resolved, IsEmpty());
  EXPECT_EQ(c.ran, std::vector<std::string>(FastChecks.begin(), FastChecks.end()));
  EXPECT_THAT(c.not_run,
              ElementsAre("black and frozen frames (needs a render)",
                          "levels and gamut (needs a render)", "loudness (needs a render)"));
  // Both lists are written even when empty.
  EXPECT_THAT(jsonform::toJSON(c),
              ::testing::StartsWith(R"({"new":[],"resolved":[],"ran":["gaps","flash",)"));
}

// compare takes the findings before and after an edit. gap and wider differ in frame and message
// but share the id gaps@c2, so a problem that merely grew or moved is neither new nor resolved.
// New findings come back whole, resolved ones as ids.
TEST(Compare, MatchesFindingsByIdAlone) {
  const Finding gap = finding("gaps", "c2", 48, "12 frames of black before a");
  const Finding wider = finding("gaps", "c2", 40, "20 frames of black before a");
  const Finding flash = finding("flash", "c5", 90);
  const Finding sync = finding("sync", "c7", 10);

  Checks c = compare({gap}, {wider, flash});
  EXPECT_THAT(c.added, ElementsAre(flash));
  EXPECT_THAT(c.resolved, IsEmpty());

  c = compare({flash}, {});
  EXPECT_THAT(c.added, IsEmpty());
  EXPECT_THAT(c.resolved, ElementsAre("flash@c5"));

  // New in the order after, resolved in the order before.
  c = compare({sync, gap, flash}, {flash, wider, finding("repeat", "c9", 0), sync});
  EXPECT_THAT(c.added, ElementsAre(finding("repeat", "c9", 0)));
  // The two new findings are listed with the later frame first and b before a, so sorting by frame
  // or by name would show up here. The resolved ids likewise keep the order sync, gaps, flash of
  // the list before.
  c = compare({sync, gap, flash}, {finding("b", "x", 1), finding("a", "x", 0)});
  EXPECT_EQ(c.added.size(), 2u);
  EXPECT_EQ(c.added[0].id, "b@x");
  EXPECT_THAT(c.resolved, ElementsAre("sync@c7", "gaps@c2", "flash@c5"));
}

// A clip's id names the problem when there is one, which keeps the id steady while the clip moves.
// Without a clip the frame stands in, as in plugin@42, and the JSON form leaves the clip key out.
TEST(Add, NamesTheProblemByClipOrElseByFrame) {
  std::vector<Finding> out;
  add(out, "gaps", "c2", 48, "{} frames of black before {}", 12, "Interview");
  add(out, "plugin", "", 42, "the plug-in is {}% missing", 100);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (Finding{"gaps@c2", "gaps", "c2", 48, "12 frames of black before Interview"}));
  EXPECT_EQ(out[1], (Finding{"plugin@42", "plugin", "", 42, "the plug-in is 100% missing"}));
  EXPECT_EQ(jsonform::toJSON(out[1]),
            R"({"id":"plugin@42","check":"plugin","at":42,"msg":"the plug-in is 100% missing"})");
}

TEST(Overlap, HalfBeforeTheCutUnlessOneSideIsShort) {
  // p ends where c starts; s1 has 1000 frames, so p's tail is 950 - p.in
  // and c's head is c.in (over its speed).
  struct Case {
    // d is the dissolve's length. The part before the cut needs c's head and can't outlast p; the
    // part after needs p's tail and can't outlast c. An odd length gives the extra frame to the
    // part after: 9 splits into 4 and 5.
    int64_t d, pIn, pLen, cIn, cLen;
    double speed;
    // What one side can't give is asked of the other. With a head of 3 the split of 10 is 3 and 7;
    // with p from 948 the tail is 950 - 948 = 2 and the split 8 and 2. When both are short, 3 and
    // 2 are all there is. At speed 2 a head of 6 source frames lasts 6 / 2 = 3.
    Overlap want;
  } cases[] = {
      {10, 0, 50, 100, 50, 0, {5, 5}},
      {9, 0, 50, 100, 50, 0, {4, 5}},
      {1, 0, 50, 100, 50, 0, {0, 1}},
      {10, 0, 50, 3, 50, 0, {3, 7}},      // short head
      {10, 948, 50, 100, 50, 0, {8, 2}},  // short tail
      {10, 948, 50, 3, 50, 0, {3, 2}},    // both short
      {10, 0, 50, 0, 50, 0, {0, 10}},     // no head at all
      {10, 0, 3, 100, 50, 0, {3, 7}},     // the outgoing clip is shorter than half
      {10, 0, 50, 100, 2, 0, {8, 2}},     // the incoming clip is shorter than half
      {10, 0, 50, 6, 50, 2, {3, 7}},      // head counted at the clip's speed
      // The outgoing clip already runs 5 frames past its media: it has no
      // tail to give, so the dissolve lies wholly before the cut.
      {10, 955, 50, 100, 50, 0, {10, 0}},
      {0, 0, 50, 100, 50, 0, {0, 0}},
      {-4, 0, 50, 100, 50, 0, {0, 0}},
  };
  for (const Case& k : cases) {
    const Clip p = clipOn("c1", "V1", 0, k.pLen, k.pIn);
    Clip c = clipOn("c2", "V1", k.pLen, k.cLen, k.cIn);
    c.dissolve = k.d;
    c.speed = k.speed;
    const Overlap o = overlap(sources(), &p, c);
    EXPECT_EQ(o, k.want) << "d " << k.d << " p.in " << k.pIn << " c.in " << k.cIn << ": got "
                         << o.before << ", " << o.after;
    // These hold whatever the row expects: neither part goes negative, and together they never
    // exceed the dissolve, with a negative length counted as none. Without a clip before, there is
    // no overlap at all.
    EXPECT_GE(o.before, 0);
    EXPECT_GE(o.after, 0);
    EXPECT_LE(o.before + o.after, std::max<int64_t>(k.d, 0));
    EXPECT_EQ(overlap(sources(), nullptr, c), (Overlap{0, 0}));
  }
}

// At 50 fps the source lasts 1000 frames, so p, ending at 900 + 50 = 950, has a tail of 50 and the
// dissolve splits evenly.
TEST(Overlap, OverlapInMeasuresHandlesAtTheTimelinesRate) {
  Source slow = sourceOf("slow", 500);  // 1000 frames at 50 fps
  const Sources own = tableOf({slow});
  Timeline t = onTracks({});
  t.fps = 50;
  const Clip p = clipOn("c1", "V1", 0, 50, 900, "slow");
  Clip c = clipOn("c2", "V1", 50, 50, 100, "slow");
  c.dissolve = 10;
  EXPECT_EQ(OverlapIn(t, own, &p, c), (Overlap{5, 5}));
  // Read at the source's own 500 frames the outgoing clip has no tail.
  EXPECT_EQ(overlap(own, &p, c), (Overlap{10, 0}));
}

// Two clips on V1, a and a2, end at frame 50 where b starts, and Before picks a because it is
// listed first. x ends there too and comes earlier still, but it lies on V2 and doesn't count.
TEST(Neighbours, BeforeAndAfterTouchOnTheSameTrackInListOrder) {
  const Timeline t = onTracks({
      clipOn("x", "V2", 0, 50),
      clipOn("a", "V1", 0, 50),
      clipOn("a2", "V1", 10, 40),
      clipOn("b", "V1", 50, 50),
      clipOn("z", "V1", 300, 0),
  });
  auto id = [](const Clip* c) { return c ? c->id : std::string("none"); };
  const Clip& a = t.clips[1];
  const Clip& a2 = t.clips[2];
  const Clip& b = t.clips[3];
  const Clip& z = t.clips[4];
  EXPECT_EQ(id(Before(t, b)), "a");
  EXPECT_EQ(id(After(t, a)), "b");
  EXPECT_EQ(id(After(t, a2)), "b");
  EXPECT_EQ(id(Before(t, a)), "none");
  EXPECT_EQ(id(After(t, b)), "none");
  // A clip of no length touches itself at both ends but is not its own
  // neighbour.
  EXPECT_EQ(id(Before(t, z)), "none");
  EXPECT_EQ(id(After(t, z)), "none");
}

TEST(Check, SortsFindingsByFrame) {
  // The clips are listed against the order of their findings, at 200, 100 and 5, so the sort has
  // work to do. Starting at source frame 500, f1 shares no frames with p1, which keeps a repeat
  // out of the list.
  Clip filtered = clipOn("f1", "V2", 200, 50, 500);
  filtered.filter_refused = "curves=preset=vintage";
  Clip pic = clipOn("p1", "V2", 0, 50), snd = clipOn("p2", "A1", 5, 50);
  pic.link = snd.link = "l1";
  const Timeline t = onTracks({filtered, clipOn("c1", "V1", 100, 1), pic, snd});
  std::vector<std::pair<std::string, int64_t>> got;
  for (const Finding& f : Check(sources(), t)) got.emplace_back(f.check, f.at);
  EXPECT_THAT(got, ElementsAre(Pair("sync", 5), Pair("flash", 100), Pair("filter", 200)));
}

// On a known track, lost would be a flash and offline as well, being one frame long with a source
// that isn't in the table. The filter and sync checks don't need the track, so their two findings
// remain.
TEST(Check, ClipsOnAnUnknownTrackGetOnlyTheWholeTimelineChecks) {
  Clip lost = clipOn("c1", "V7", 0, 1, 0, "gone");
  lost.filter_refused = "eq=gamma=9";
  Clip pic = clipOn("c2", "V7", 10, 50), snd = clipOn("c3", "A9", 12, 50);
  pic.link = snd.link = "l1";
  const Timeline t = onTracks({lost, pic, snd});
  std::vector<std::string> checks;
  for (const Finding& f : Check(sources(), t)) checks.push_back(f.id);
  EXPECT_THAT(checks, ElementsAre("filter@c1", "sync@c3"));
}

TEST(Check, GapsOverlapsAndFlashes) {
  Clip off = clipOn("c1", "V1", 0, 1);
  off.off = true;
  struct Case {
    std::string name;
    std::string check;
    // A gap is reported on the clip after it but at the frame where the black begins: c1 ends at
    // 48, c2 starts at 60, so 12 frames at 48. In the overlap case C lies within A, yet it is held
    // against B, which ended at 20, and passes.
    std::vector<Clip> clips;
    // Two frames or fewer make a flash and three don't. A sound may be that short when it is the
    // whole of its source, as blip is on A1. The same clip on V2 is still reported, and so is one
    // whose source is missing, since its full length can't be known.
    std::vector<std::string> want;
  } cases[] = {
      {"black between two clips, listed out of order",
       "gaps",
       {clipOn("c2", "V1", 60, 40, 0, "s2"), clipOn("c1", "V1", 0, 48)},
       {"gaps@c2 48: 12 frames of black before src s2"}},
      {"the same gap on V2", "gaps", {clipOn("c1", "V2", 0, 48), clipOn("c2", "V2", 60, 40)}, {}},
      {"a first clip that starts late", "gaps", {clipOn("c1", "V1", 30, 48)}, {}},
      {"touching clips", "gaps", {clipOn("c1", "V1", 0, 48), clipOn("c2", "V1", 48, 40)}, {}},
      {"each clip against the one before it only",
       "overlap",
       {clipOn("A", "V1", 0, 100), clipOn("B", "V1", 10, 10, 0, "s2"),
        clipOn("C", "V1", 30, 10, 0, "s3")},
       {"overlap@B 10: src s2 overlaps src s1 on V1"}},
      {"one frame",
       "flash",
       {clipOn("c1", "V1", 0, 1)},
       {"flash@c1 0: src s1 on V1 is 1 frame long"}},
      {"two frames",
       "flash",
       {clipOn("c1", "V1", 0, 2)},
       {"flash@c1 0: src s1 on V1 is 2 frames long"}},
      {"three frames", "flash", {clipOn("c1", "V1", 0, 3)}, {}},
      {"a switched-off frame", "flash", {off}, {}},
      {"a short sound used whole", "flash", {clipOn("c1", "A1", 0, 2, 0, "blip")}, {}},
      {"part of a longer sound",
       "flash",
       {clipOn("c1", "A1", 0, 2)},
       {"flash@c1 0: src s1 on A1 is 2 frames long"}},
      {"a short sound's whole length on a picture track",
       "flash",
       {clipOn("c1", "V2", 0, 2, 0, "blip")},
       {"flash@c1 0: src blip on V2 is 2 frames long"}},
      {"a short sound of a missing source",
       "flash",
       {clipOn("c1", "A1", 0, 2, 0, "gone")},
       {"flash@c1 0: gone on A1 is 2 frames long"}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(found(sources(), onTracks(k.clips), k.check), k.want) << k.name;
}

// The shortfall is the dissolve's length less what overlap could find: a head of 3 and a tail of 2
// leave 10 - 5 = 5 frames missing. With no touching clip on the same track the message says so
// instead of counting handles.
TEST(Check, DissolvesShortOfHandlesOrWithNothingBefore) {
  auto into = [](Clip c, int64_t d) {
    c.dissolve = d;
    return c;
  };
  Clip title = titleOn("t1", "V2", 80, 50);
  title.dissolve = 10;
  struct Case {
    std::string name;
    std::vector<Clip> clips;
    std::vector<std::string> want;
  } cases[] = {
      {"ample handles", {clipOn("c1", "V1", 0, 50), into(clipOn("c2", "V1", 50, 50, 100), 10)}, {}},
      {"head 3 and tail 2",
       {clipOn("c1", "V1", 0, 50, 948), into(clipOn("c2", "V1", 50, 50, 3), 10)},
       {"dissolve@c2 50: the dissolve into src s1 on V1 is 5 frames short of handles"}},
      {"a gap before it",
       {clipOn("c1", "V1", 0, 50), into(clipOn("c2", "V1", 60, 50, 100), 10)},
       {"dissolve@c2 60: the dissolve into src s1 on V1 has no clip before it"}},
      {"the clip before is on another track",
       {clipOn("c1", "V2", 0, 50), into(clipOn("c2", "V1", 50, 50, 100), 10)},
       {"dissolve@c2 50: the dissolve into src s1 on V1 has no clip before it"}},
      {"a title",
       {title},
       {"dissolve@t1 80: the dissolve into the title “Hello” on V2 has no clip before it"}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(found(sources(), onTracks(k.clips), "dissolve"), k.want) << k.name;
}

// What a clip needs depends on its track: a picture track asks for the clip's picture version, or
// the source's first when no key is given, and a sound track asks for sound and ignores the key.
// Being offline comes first, so a clip that would also run past the end gets one finding.
TEST(Check, OfflineAndPastTheEndOfMedia) {
  auto with = [](Clip c, std::string media, double speed = 0) {
    c.media = std::move(media);
    c.speed = speed;
    return c;
  };
  // Motion clips and adjustment layers have an empty src here, as they play no source, and must
  // not be taken for clips whose source is missing.
  Clip motion = clipOn("c1", "V2", 0, 50, 0, "");
  motion.motion.emplace().name = "counter";
  Clip adjustment = clipOn("c1", "V2", 0, 50, 0, "");
  adjustment.adjustment = true;
  struct Case {
    std::string name;
    // The end is where the clip's source frames run out: 990 + 20 = 1010 passes the 1000 frames of
    // s1, 980 + 20 just fits. At double speed 501 frames use 1002. A still has one frame but can
    // be held for any length.
    Clip clip;
    std::vector<std::string> want;
  } cases[] = {
      {"a missing source",
       clipOn("c1", "V1", 0, 50, 0, "gone"),
       {"offline@c1 0: gone on V1 is offline"}},
      {"a picture version the source lacks",
       with(clipOn("c1", "V1", 0, 50), "v9"),
       {"offline@c1 0: src s1 on V1 is offline"}},
      // No key plays the source's first picture version.
      {"no picture version given", clipOn("c1", "V1", 0, 50), {}},
      {"no picture version given, none there",
       clipOn("c1", "V1", 0, 50, 0, "snd"),
       {"offline@c1 0: src snd on V1 is offline"}},
      {"a later picture version", with(clipOn("c1", "V1", 0, 50, 0, "two"), "v2"), {}},
      {"sound of a picture-only source",
       clipOn("c1", "A1", 0, 50, 0, "pic"),
       {"offline@c1 0: src pic on A1 is offline"}},
      {"sound ignores the picture version", with(clipOn("c1", "A1", 0, 50), "v9"), {}},
      {"past the end",
       clipOn("c1", "V1", 0, 20, 990),
       {"offline@c1 0: src s1 on V1 runs past the end of its media"}},
      {"up to the end", clipOn("c1", "V1", 0, 20, 980), {}},
      {"past the end at double speed",
       with(clipOn("c1", "V1", 0, 501), "", 2),
       {"offline@c1 0: src s1 on V1 runs past the end of its media"}},
      {"offline and past the end: one finding",
       with(clipOn("c1", "V1", 0, 20, 990), "v9"),
       {"offline@c1 0: src s1 on V1 is offline"}},
      {"a still held long", clipOn("c1", "V1", 0, 100000, 0, "still"), {}},
      {"a title", titleOn("c1", "V2", 0, 50), {}},
      {"a motion clip", motion, {}},
      {"an adjustment layer", adjustment, {}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(found(sources(), onTracks({k.clip}), "offline"), k.want) << k.name;

  // A track of another kind asks only that the source exists.
  Timeline other = timelineOf({trackOf("X1")}, {clipOn("c1", "X1", 0, 50, 0, "snd")});
  // snd has no picture, which would make it offline on a picture track; on a track of kind data
  // that isn't asked.
  other.tracks[0].kind = "data";
  EXPECT_THAT(found(sources(), other, "offline"), IsEmpty());
  other.clips.edit(0).src = "gone";
  EXPECT_THAT(found(sources(), other, "offline"),
              ElementsAre("offline@c1 0: gone on X1 is offline"));
}

// The clip starts at frame 50 of 200, so 150 frames reach the end exactly and 151 pass it by one.
// Counted as 100 frames at the source's own rate, the first length would already be too long.
TEST(Check, MediaEndCountsAtTheTimelinesRate) {
  const Sources own = tableOf({sourceOf("s25", 100)});  // 200 frames at 50 fps
  Timeline t = onTracks({clipOn("c1", "V1", 0, 150, 50, "s25")});
  t.fps = 50;
  EXPECT_THAT(found(own, t, "offline"), IsEmpty());
  t.clips.edit(0).len = 151;
  EXPECT_THAT(found(own, t, "offline"),
              ElementsAre("offline@c1 0: src s25 on V1 runs past the end of its media"));
}

TEST(Check, RefusedFilter) {
  Clip c = clipOn("c1", "V1", 30, 50);
  c.filter_refused = "curves=preset=vintage";
  EXPECT_THAT(found(sources(), onTracks({c}), "filter"),
              ElementsAre("filter@c1 30: the filter on src s1 on V1 was taken off and isn't run: "
                          "curves=preset=vintage"));
  c.filter_refused.clear();
  EXPECT_THAT(found(sources(), onTracks({c}), "filter"), IsEmpty());
}

// Each clip's offset is its record start less its in point, held against the first clip of the
// same link. Sound at 13 from source frame 0 is 13 - 10 = +3 late; from source frame 3 it is 13 -
// 3 = 10, in sync again. The finding goes to the later listed clip, never to the one measured
// from.
TEST(Check, LinkedClipsOutOfSync) {
  auto linked = [](Clip c, std::string link = "l1") {
    c.link = std::move(link);
    return c;
  };
  struct Case {
    std::string name;
    // List order decides the reference. If the first clip of a link plays another source, the rest
    // aren't compared with each other either, even when they are 2 frames apart. Clips without a
    // link don't form a group.
    std::vector<Clip> clips;
    std::vector<std::string> want;
  } cases[] = {
      {"sound 3 frames late",
       {linked(clipOn("c1", "V1", 10, 50)), linked(clipOn("c2", "A1", 13, 50))},
       {"sync@c2 13: src s1 on A1 is +3 frames out of sync"}},
      {"sound 3 frames early",
       {linked(clipOn("c1", "V1", 10, 50)), linked(clipOn("c2", "A1", 7, 50))},
       {"sync@c2 7: src s1 on A1 is -3 frames out of sync"}},
      {"moved with its in point",
       {linked(clipOn("c1", "V1", 10, 50)), linked(clipOn("c2", "A1", 13, 50, 3))},
       {}},
      {"measured from the first of the link, others of another source left out",
       {linked(clipOn("c1", "V1", 10, 50)), linked(clipOn("c2", "A2", 40, 50, 0, "s2")),
        linked(clipOn("c3", "A1", 12, 50)), linked(clipOn("c4", "V2", 10, 50))},
       {"sync@c3 12: src s1 on A1 is +2 frames out of sync"}},
      {"the first of another source compares nobody",
       {linked(clipOn("c2", "A2", 40, 50, 0, "s2")), linked(clipOn("c1", "V1", 10, 50)),
        linked(clipOn("c3", "A1", 12, 50))},
       {}},
      {"two links",
       {linked(clipOn("c1", "V1", 10, 50)), linked(clipOn("c2", "A1", 13, 50), "l2")},
       {}},
      {"no link", {clipOn("c1", "V1", 10, 50), clipOn("c2", "A1", 13, 50)}, {}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(found(sources(), onTracks(k.clips), "sync"), k.want) << k.name;
}

}  // namespace
}  // namespace tulvo::engine
