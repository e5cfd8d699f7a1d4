/*
 * Checks the low-level timeline edits (split, clear, shift, ripple, place) and the lookups beside
 * them, each on a small hand-built timeline. The tests build tracks and clips with fixture
 * helpers, call a primitive directly with no command around it, then compare the resulting pieces,
 * ids or JSON. New clip and link ids draw on one counter in the timeline, and the first number
 * minted here is 101, so an expected id such as c103 also pins the order in which ids are handed
 * out. Refusals are compared by their exact message.
 */
#include "internal/engine/edit/primitives.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/layout_test.h"
#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A clip's place and frames, as the tests compare them.
struct Piece {
  std::string id;
  // The case tables fill a Piece by position as id, at, len, in; reordering these integers would
  // still compile but change what each row means.
  int64_t at, len, in;
  bool operator==(const Piece&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a mismatch prints as c101@40+60 in 43
// rather than as raw bytes.
void PrintTo(const Piece& p, std::ostream* os) {
  *os << p.id << "@" << p.at << "+" << p.len << " in " << p.in;
}

// Pieces come out in clip-list order, not by place on the track, so ElementsAre on the result
// checks that order too.
std::vector<Piece> piecesOf(const Timeline& t, std::string_view track) {
  std::vector<Piece> out;
  for (const Clip& c : t.clips)
    if (c.track == track) out.push_back({c.id, c.at, c.len, c.in});
  return out;
}

TEST(PrimitiveSplit, CutsOneClipIntoTwoPieces) {
  struct Case {
    const char* name;
    // Speed 0 acts as 1: the steady case cuts 40 frames in, and its right part starts at source
    // frame 3 + 40 = 43.
    double speed;
    bool freeze;
    int64_t in, len, cut;
    // Backwards, the left part's in moves instead: 15 of 20 frames follow the cut, so left gets 10
    // + 15 = 25 and right keeps 10. At half speed 3 * 0.5 = 1.5 becomes 2, and a frozen clip keeps
    // in 7 on both sides.
    Piece left, right;
  };
  const Case cases[] = {
      {"steady", 0, false, 3, 100, 40, {"c1", 0, 40, 3}, {"c101", 40, 60, 43}},
      {"double speed", 2, false, 10, 20, 5, {"c1", 0, 5, 10}, {"c101", 5, 15, 20}},
      // The later part of a backwards clip shows the earlier frames.
      {"backwards", -1, false, 10, 20, 5, {"c1", 0, 5, 25}, {"c101", 5, 15, 10}},
      {"half speed rounds away", 0.5, false, 0, 10, 3, {"c1", 0, 3, 0}, {"c101", 3, 7, 2}},
      {"frozen", 0, true, 7, 20, 5, {"c1", 0, 5, 7}, {"c101", 5, 15, 7}},
  };
  for (const Case& c : cases) {
    Clip whole = clipOn("c1", "V1", 0, c.len, c.in);
    whole.speed = c.speed;
    whole.freeze = c.freeze;
    // The four values differ, so the checks below can tell which part inherited which field.
    whole.fade_in = 4;
    whole.fade_out = 5;
    whole.dissolve = 6;
    whole.held_from = 2;
    Timeline t = timelineOf({trackOf("V1")}, {whole});
    Relink relink;
    splitAt(t, "V1", c.cut, relink);
    EXPECT_THAT(piecesOf(t, "V1"), ElementsAre(c.left, c.right)) << c.name;
    ASSERT_EQ(t.clips.size(), 2u);
    // The counter holds the last number used: splitting an unlinked clip costs exactly one id.
    EXPECT_EQ(t.next, 101) << c.name;
    const Clip& left = t.clips[0];
    const Clip& right = t.clips[1];
    EXPECT_EQ(left.fade_in, 4) << c.name;
    // The cut creates an inner edge that must carry no fade, so the left part keeps what belongs
    // to the clip's start and the right part what belongs to its end.
    EXPECT_EQ(left.fade_out, 0) << c.name;
    EXPECT_EQ(left.dissolve, 6) << c.name;
    EXPECT_EQ(right.fade_in, 0) << c.name;
    EXPECT_EQ(right.fade_out, 5) << c.name;
    EXPECT_EQ(right.dissolve, 0) << c.name;
    EXPECT_EQ(left.held_from, 2) << c.name;
    EXPECT_FALSE(right.held_from.has_value()) << c.name;
    EXPECT_EQ(right.speed, c.speed) << c.name;
    // The clip has no link, so there is no old link to map to a new one.
    EXPECT_TRUE(relink.empty()) << c.name;
  }
}

TEST(PrimitiveSplit, CutsNothingOnAnEdgeOrAnotherTrack) {
  const Timeline before = timelineOf({trackOf("V1"), trackOf("V2")},
                                     {clipOn("c1", "V1", 10, 20), clipOn("c2", "V2", 0, 50)});
  // c1 covers [10, 30): 0 lies before it, 10 is its start, 30 its exclusive end and 31 lies past
  // it. c2 on V2 has 10, 30 and 31 strictly inside, so a split that ignored the track would show
  // here.
  for (int64_t f : {0, 10, 30, 31}) {
    Timeline t = before;
    Relink relink;
    splitAt(t, "V1", f, relink);
    EXPECT_EQ(jsonform::toJSON(t), jsonform::toJSON(before)) << f;
  }
}

// Keys count from the clip's start, so the right part's keys drop by 120 - 100 = 20. Those before
// the new start stay as negative frames: the cut falls between the opacity keys at 10 and 30, and
// the right part needs both to work out the values in between.
TEST(PrimitiveSplit, MovesTheRightPartsKeysToItsOwnFrames) {
  Clip c = clipOn("c1", "V1", 100, 40);
  c.anim["opacity"] = {Key{0, 1, ""}, Key{10, 0.5, "out"}, Key{30, 0, ""}};
  c.motion.emplace().keys["zoom"] = {Key{0, 1, ""}, Key{30, 2, ""}};
  Timeline t = timelineOf({trackOf("V1")}, {c});
  Relink relink;
  splitAt(t, "V1", 120, relink);
  ASSERT_EQ(t.clips.size(), 2u);
  auto frames = [](const std::vector<Key>& keys) {
    std::vector<int64_t> out;
    for (const Key& k : keys) out.push_back(k.f);
    return out;
  };
  // The left part keeps its key at 30 although it is now 20 frames long, because the value still
  // heads toward that key up to the cut.
  EXPECT_THAT(frames(t.clips[0].anim.at("opacity")), ElementsAre(0, 10, 30));
  EXPECT_THAT(frames(t.clips[1].anim.at("opacity")), ElementsAre(-20, -10, 10));
  EXPECT_THAT(frames(t.clips[0].motion->keys.at("zoom")), ElementsAre(0, 30));
  EXPECT_THAT(frames(t.clips[1].motion->keys.at("zoom")), ElementsAre(-20, 10));
}

TEST(PrimitiveSplit, LinkedRightPartsShareOneNewLink) {
  Clip pic = clipOn("c1", "V1", 0, 50);
  Clip snd = clipOn("c2", "A1", 0, 50);
  Clip other = clipOn("c3", "A2", 0, 50);
  pic.link = snd.link = "l1";
  other.link = "l2";
  Timeline t = timelineOf({trackOf("V1"), trackOf("A1"), trackOf("A2")}, {pic, snd, other});
  Relink relink;
  // One Relink serves all three calls. The V1 cut mints l102 for l1 and records it, the A1 cut
  // finds it there and spends no number on a link, and l2 gets its own l105. A fresh Relink per
  // call would separate the right parts of picture and sound.
  for (const char* tr : {"V1", "A1", "A2"}) splitAt(t, tr, 20, relink);
  // Clip id first, then the link, for each new link.
  EXPECT_THAT(idsOf(t), ElementsAre("c1", "c2", "c3", "c101", "c103", "c104"));
  EXPECT_EQ(t.clips[0].link, "l1");
  EXPECT_EQ(t.clips[1].link, "l1");
  EXPECT_EQ(t.clips[3].link, "l102");
  EXPECT_EQ(t.clips[4].link, "l102");
  EXPECT_EQ(t.clips[5].link, "l105");
  EXPECT_EQ(relink, (Relink{{"l1", "l102"}, {"l2", "l105"}}));
}

TEST(PrimitiveClear, KeepsWhatLiesOutsideTheRange) {
  Timeline t = timelineOf({trackOf("V1"), trackOf("V2")},
                          {clipOn("c1", "V1", 0, 15), clipOn("c2", "V1", 15, 15, 50),
                           clipOn("c3", "V1", 12, 3), clipOn("c4", "V2", 0, 30)});
  Relink relink;
  // The cut at 10 turns c1's tail into c101, which is then removed, so the surviving tail of c2 is
  // c102. It begins 5 frames into c2, giving in 50 + 5 = 55. c3 lies wholly inside [10, 20) and
  // disappears.
  clear(t, "V1", 10, 20, relink);
  EXPECT_THAT(piecesOf(t, "V1"), ElementsAre(Piece{"c1", 0, 10, 0}, Piece{"c102", 20, 10, 55}));
  EXPECT_THAT(piecesOf(t, "V2"), ElementsAre(Piece{"c4", 0, 30, 0}));
}

TEST(PrimitiveShift, MovesFromAFrameOnOneTrack) {
  Timeline t = timelineOf(
      {trackOf("V1", true), trackOf("V2")},
      {clipOn("c1", "V1", 0, 10), clipOn("c2", "V1", 10, 10), clipOn("c3", "V2", 20, 10)});
  // The link and the lock on V1 are there to be ignored: c3 stays at 20, while c2, which starts
  // exactly at the given frame, moves to 10 - 15 = -5.
  t.clips.edit(1).link = t.clips.edit(2).link = "l1";
  shift(t, "V1", 10, -15);  // no lock check, no partners, no floor
  EXPECT_THAT(piecesOf(t, "V1"), ElementsAre(Piece{"c1", 0, 10, 0}, Piece{"c2", -5, 10, 0}));
  EXPECT_THAT(piecesOf(t, "V2"), ElementsAre(Piece{"c3", 20, 10, 0}));
}

TEST(PrimitiveRipple, CarriesPartnersOnWritableTracksOutsideTheBatch) {
  struct Case {
    const char* name;
    bool lockA2;
    // except holds clip ids and batch holds track ids. An excepted clip neither moves nor pulls
    // its partners, so "excepted clip" leaves all three at 50; a partner on a batch track is left
    // to that track's own ripple.
    IdSet except, batch;
    int64_t a1, a2, v1;  // where c2, c3 (partners) and c1 end up
  };
  const Case cases[] = {
      {"partners move", false, {}, {}, 40, 40, 40},
      {"locked partner stays", true, {}, {}, 40, 50, 40},
      {"partner track in batch", false, {}, {"A1"}, 50, 40, 40},
      {"excepted partner", false, {"c3"}, {}, 40, 50, 40},
      {"excepted clip", false, {"c1"}, {}, 50, 50, 50},
  };
  for (const Case& c : cases) {
    Clip v = clipOn("c1", "V1", 50, 10);
    Clip a = clipOn("c2", "A1", 50, 10);
    Clip third = clipOn("c3", "A2", 50, 10);
    v.link = a.link = third.link = "l1";
    Timeline t = timelineOf({trackOf("V1"), trackOf("A1"), trackOf("A2", c.lockA2)},
                            {clipOn("c0", "V1", 0, 10), v, a, third});
    // c1 at 50 lies past frame 30 and moves to 40, taking its partners by the same -10. c0 at 0
    // lies before the frame and stays put in each case.
    rippleShift(t, "V1", 30, -10, c.except, c.batch);
    EXPECT_EQ(clip(t, "c0")->at, 0) << c.name;
    EXPECT_EQ(clip(t, "c1")->at, c.v1) << c.name;
    EXPECT_EQ(clip(t, "c2")->at, c.a1) << c.name;
    EXPECT_EQ(clip(t, "c3")->at, c.a2) << c.name;
  }
}

TEST(PrimitiveRipple, MovesAPartnerOnItsOwnTrackOnce) {
  Clip a = clipOn("c1", "V1", 20, 10);
  Clip b = clipOn("c2", "V1", 40, 10);
  a.link = b.link = "l1";
  Timeline t = timelineOf({trackOf("V1")}, {a, b});
  // c1 starts before frame 30 and moves only as c2's partner. c2 qualifies both by its place and
  // as c1's partner, so moving it for each reason would give 50 instead of 45.
  rippleShift(t, "V1", 30, 5, {}, {});
  EXPECT_THAT(piecesOf(t, "V1"), ElementsAre(Piece{"c1", 25, 10, 0}, Piece{"c2", 45, 10, 0}));
}

TEST(PrimitiveMarkers, ShiftNeverBelowZero) {
  Timeline t = timelineOf({trackOf("V1")});
  t.markers = {markerAt("m1", 10), markerAt("m2", 30), markerAt("m3", 80)};
  // m1 lies before frame 20 and stays. m3 goes to 80 - 50 = 30, and m2 would reach 30 - 50 = -20,
  // so it stops at 0.
  shiftMarkers(t, 20, -50);
  EXPECT_EQ(t.markers[0].at, 10);
  EXPECT_EQ(t.markers[1].at, 0);
  EXPECT_EQ(t.markers[2].at, 30);
}

TEST(PrimitiveRoom, HandlesFollowSpeedAndSource) {
  const Sources sources = tableOf({sourceOf("s100", 100), sourceOf("s200", 200)});
  Source still = sourceOf("still", kStillFrames);
  still.still = true;
  const Sources withStill = tableOf({still});
  // With these defaults and a 100-frame source at speed 1, 20 source frames lie before the clip
  // and 100 - 60 = 40 after it.
  auto at = [](double speed, std::string src, int64_t in = 20, int64_t len = 40) {
    Clip c = clipOn("c1", "V1", 0, len, in, std::move(src));
    c.speed = speed;
    return c;
  };
  Clip frozen = at(1, "s100");
  frozen.freeze = true;
  Clip ramp = at(0, "s200");
  // Two equal keys make a ramp of constant speed 2, so the result must match the plain double
  // speed case even though the clip's own speed is 0.
  ramp.anim["speed"] = {Key{0, 2, ""}, Key{40, 2, ""}};
  struct Case {
    const char* name;
    Clip clip;
    const Sources& sources;
    // Room is head, then tail, in timeline frames, so source frames are divided by the speed: at
    // speed 2 the head is 20 / 2 = 10 and the tail (200 - 20 - 80) / 2 = 50. Backwards swaps the
    // two, since the clip's head then shows the later source frames. An unknown source gives no
    // tail but still has the head that in allows.
    Room want;
  };
  const Case cases[] = {
      {"speed 1", at(1, "s100"), sources, {20, 40}},
      {"speed 0 reads 1", at(0, "s100"), sources, {20, 40}},
      {"backwards", at(-1, "s100"), sources, {40, 20}},
      {"double speed", at(2, "s200"), sources, {10, 50}},
      // Cut toward zero after the small lift: -9.999999 gives -9.
      {"past the source's end", at(1, "s100", 90, 20), sources, {90, -9}},
      {"unknown source", at(1, "gone"), sources, {20, 0}},
      {"ramped", ramp, sources, {10, 50}},
      {"title", titleOn("t1", "V1", 0, 40), sources, {kFreeRoom, kFreeRoom}},
      {"frozen", frozen, sources, {kFreeRoom, kFreeRoom}},
      {"still", at(1, "still"), withStill, {kFreeRoom, kFreeRoom}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(room(c.sources, c.clip), c.want)
        << c.name << ": " << room(c.sources, c.clip).head << ", " << room(c.sources, c.clip).tail;
  // The cases above compare against the name, so only this line notices a change to the constant's
  // value.
  EXPECT_EQ(kFreeRoom, 1048576);
}

TEST(PrimitiveHeld, RoundsAndStaysInsideTheSource) {
  const Sources sources = tableOf({sourceOf("s1", 30)});
  Clip half = clipOn("c1", "V1", 0, 40, 0);
  half.speed = 0.5;
  Clip fast = clipOn("c1", "V1", 0, 40, 10);
  fast.speed = 2;
  Clip back = clipOn("c1", "V1", 0, 40, 0, "gone");
  back.speed = -1;
  EXPECT_EQ(heldSource(half, 3, sources), 2);    // 1.5 away from zero
  EXPECT_EQ(heldSource(fast, 15, sources), 29);  // 40, kept inside 30 frames
  // Played backwards, the first frame shows the last of the 40 source frames: 0 + 40 - 1 = 39.
  EXPECT_EQ(heldSource(back, 0, sources), 39);   // unknown source: no ceiling
  back.in = -50;
  // -50 + 39 = -11 is raised to 0; the floor applies even when the source is unknown.
  EXPECT_EQ(heldSource(back, 0, sources), 0);
}

TEST(PrimitiveDest, ChoosesAndChecksTheCutInTracks) {
  const Timeline t = timelineOf({trackOf("V1"), trackOf("V2", true), trackOf("A1"), trackOf("A2")});
  const Source both = sourceOf("s1", 100);
  const Source picture = sourceOf("s2", 100, true, false);
  const Source sound = sourceOf("s3", 100, false, true);
  struct Case {
    const char* name;
    const Source& source;
    std::string v, a;
    // An empty v or a asks for the default track, while "none" in any letter case or a dash leaves
    // that half out. An unnamed half that the source lacks comes back empty, and it is a refusal
    // only when neither half remains.
    Dest want;
    std::string refusal, hint;
  };
  const Case cases[] = {
      {"defaults", both, "", "", {"V1", "A1"}, "", ""},
      {"picture only source", picture, "", "", {"V1", ""}, "", ""},
      {"sound only source", sound, "", "A2", {"", "A2"}, "", ""},
      {"none in any case", both, "NoNe", "-", {}, "nothing of src s1 to cut in", ""},
      {"NONE and no sound", picture, "NONE", "", {}, "nothing of src s2 to cut in", ""},
      {"locked", both, "V2", "", {}, "track V2 is locked", ""},
      {"missing",
       both,
       "",
       "A9",
       {},
       "no track A9: the timeline has V1, V2, A1, A2",
       "timeline.track_add (kind video or audio) adds one"},
      {"picture on sound", both, "A1", "", {}, "A1 is not a video track", ""},
      {"sound on picture", both, "", "V1", {}, "V1 is not an audio track", ""},
      {"picture checked first", both, "A1", "V1", {}, "A1 is not a video track", ""},
  };
  for (const Case& c : cases) {
    Op op;
    op.v = c.v;
    op.a = c.a;
    auto got = dest(t, c.source, op);
    if (c.refusal.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message();
      EXPECT_EQ(*got, c.want) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().message(), c.refusal) << c.name;
      // Compared for refusals without a hint too, so an unexpected hint also fails.
      EXPECT_EQ(HintOf(got.error()), c.hint) << c.name;
    }
  }
}

TEST(PrimitiveSourceRange, ChecksInOrder) {
  Source two = sourceOf("s1", 100);
  // s1 now holds v1 and v2; when no version is named, the first in the list is chosen.
  two.media.push_back(mediaOf("v2"));
  const Sources sources = tableOf({two, sourceOf("s2", 100, false, true)});
  const std::string hint =
      "to hold a frame longer than that, cut in what there is and use retime.freeze (frame, or "
      "last) then clip.trim its tail, or retime.hold with len inside a clip";
  struct Case {
    const char* name;
    std::string src, media;
    int64_t in, len, at;
    // key is the version expected back. It is empty for the sound source s2, which is accepted
    // with no version named but refuses a named one.
    std::string key, refusal, hint;
  };
  // The last case breaks two rules, in -1 and at -5, and gets the range message, so the range is
  // tested before at. The hint appears only when the range starts inside the source and runs out:
  // from 90 there are 100 - 90 = 10 frames left, while a start at 100 is already outside and gets
  // none.
  const Case cases[] = {
      {"first version", "s1", "", 0, 100, 0, "v1", "", ""},
      {"named version", "s1", "v2", 10, 20, 5, "v2", "", ""},
      {"no pictures", "s2", "", 0, 10, 0, "", "", ""},
      {"no source", "s9", "", 0, 10, 0, "", "no source s9", ""},
      {"no version", "s1", "v3", 0, 10, 0, "", "src s1 has no v3", ""},
      {"version of a sound source", "s2", "v1", 0, 10, 0, "", "src s2 has no v1", ""},
      {"len 0", "s1", "", 0, 0, 0, "", "len must be above 0", ""},
      {"at below 0", "s1", "", 0, 10, -1, "", "at must be 0 or later", ""},
      {"runs past the end", "s1", "", 90, 20, 0, "",
       "frames 90–110 are outside src s1 (0–100): it has 10 from frame 90", hint},
      {"starts past the end", "s1", "", 120, 20, 0, "", "frames 120–140 are outside src s1 (0–100)",
       ""},
      {"starts at the end", "s1", "", 100, 1, 0, "", "frames 100–101 are outside src s1 (0–100)",
       ""},
      {"starts before 0", "s1", "", -1, 20, -5, "", "frames -1–19 are outside src s1 (0–100)", ""},
  };
  for (const Case& c : cases) {
    Op op;
    op.src = c.src;
    op.media = c.media;
    op.in = c.in;
    op.len = c.len;
    op.at = c.at;
    auto got = sourceRange(sources, op);
    if (c.refusal.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message();
      // Compares addresses: the result must point at the table's own entry, not at a copy.
      EXPECT_EQ(got->source, sources.find(c.src)) << c.name;
      EXPECT_EQ(got->media, c.key) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().message(), c.refusal) << c.name;
      EXPECT_EQ(HintOf(got.error()), c.hint) << c.name;
    }
  }
}

TEST(PrimitivePlace, LinksPictureAndSound) {
  const Source s = sourceOf("s1", 100);
  Timeline t = timelineOf({trackOf("V1"), trackOf("A1")});
  // The last three arguments are in, len, at. With both tracks given, the link is minted before
  // the clips, so l101 comes first, then c102 and c103; a split does it the other way round.
  place(t, s, "v1", "V1", "A1", 5, 20, 30);
  // An empty video track places sound alone. A lone clip gets no link and spends no number on one,
  // so the next id is c104.
  place(t, s, "", "", "A1", 0, 10, 60);
  ASSERT_EQ(t.clips.size(), 3u);
  EXPECT_EQ(jsonform::toJSON(t.clips[0]),
            R"({"id":"c102","track":"V1","src":"s1","media":"v1","at":30,"in":5,"len":20,)"
            R"("link":"l101"})");
  EXPECT_EQ(jsonform::toJSON(t.clips[1]),
            R"({"id":"c103","track":"A1","src":"s1","at":30,"in":5,"len":20,"link":"l101"})");
  EXPECT_EQ(jsonform::toJSON(t.clips[2]),
            R"({"id":"c104","track":"A1","src":"s1","at":60,"in":0,"len":10})");
}

TEST(PrimitiveLookups, FindNeighboursAndEnds) {
  Timeline t = timelineOf({trackOf("V1"), trackOf("V2")},
                          {clipOn("c1", "V1", 0, 10), clipOn("c2", "V1", 10, 10),
                           clipOn("c3", "V1", 30, 10), clipOn("c4", "V2", 20, 10)});
  const Clip& c1 = t.clips[0];
  const Clip& c2 = t.clips[1];
  const Clip& c3 = t.clips[2];
  // neighbour wants clips that touch: c1 ends at 10, where c2 starts.
  EXPECT_EQ(neighbour(t, c1, true), &t.clips[1]);
  EXPECT_EQ(neighbour(t, c2, false), &t.clips[0]);
  EXPECT_EQ(neighbour(t, c2, true), nullptr);  // c4 ends there but on V2
  EXPECT_EQ(neighbour(t, c1, false), nullptr);
  EXPECT_EQ(clipAt(t, "V1", 10), &t.clips[1]);
  EXPECT_EQ(clipAt(t, "V1", 15), nullptr);  // covering is not starting
  EXPECT_EQ(clipAt(t, "V2", 30), nullptr);
  EXPECT_EQ(prevEnd(t, c1), 0);
  // prevEnd and nextAt look across gaps, unlike neighbour: c3 starts at 30 and the clip before it
  // ends at 20. With nothing before, the answer is 0; with nothing after, it is kNoneAfter.
  EXPECT_EQ(prevEnd(t, c3), 20);
  EXPECT_EQ(nextAt(t, c1), 10);
  EXPECT_EQ(nextAt(t, c2), 30);
  EXPECT_EQ(nextAt(t, c3), kNoneAfter);
  EXPECT_EQ(kNoneAfter, 1073741824);
}

TEST(PrimitiveLookups, GetAndGetLinked) {
  Clip v = clipOn("c1", "V1", 0, 10);
  Clip a = clipOn("c2", "A1", 0, 10);
  Clip b = clipOn("c3", "A2", 0, 10);
  v.link = a.link = b.link = "l1";
  Timeline t = timelineOf({trackOf("V1"), trackOf("A1"), trackOf("A2"), trackOf("V2")},
                          {a, v, clipOn("c4", "V1", 20, 5), b});

  auto one = get(t, "c4");
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(*one, &t.clips[2]);
  EXPECT_EQ(get(t, "c9").error().message(), "no clip c9");

  auto group = getLinked(t, "c1");
  ASSERT_TRUE(group.ok());
  // The group follows clip-list order, so c2 comes first although c1 was asked for.
  EXPECT_THAT(*group, ElementsAre(&t.clips[0], &t.clips[1], &t.clips[3]));
  EXPECT_THAT(*getLinked(t, "c4"), ElementsAre(&t.clips[2]));
  EXPECT_EQ(getLinked(t, "c9").error().message(), "no clip c9");

  t.tracks[2].lock = true;
  t.tracks[1].lock = true;
  auto locked = getLinked(t, "c1");
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error().message(), "track A1 is locked");  // first in clip order

  t.clips.edit(0).track = "A7";
  EXPECT_EQ(HintOf(getLinked(t, "c1").error()),
            "timeline.track_add (kind video or audio) adds one");
}

TEST(PrimitiveLookups, Targets) {
  const Timeline t = timelineOf({trackOf("V1"), trackOf("V2", true), trackOf("A1")});
  // With no names given, the unlocked tracks are taken in timeline order and V2 is passed over
  // quietly; naming a locked track is a refusal.
  EXPECT_THAT(*targets(t, {}), ElementsAre("V1", "A1"));
  // The caller's order and repeats are kept, so code that handles each target once cannot rely on
  // this list being unique.
  EXPECT_THAT(*targets(t, {"A1", "V1", "A1"}), ElementsAre("A1", "V1", "A1"));
  // The first bad name in the list decides the message, whether it is locked or missing.
  EXPECT_EQ(targets(t, {"A1", "V2", "V9"}).error().message(), "track V2 is locked");
  EXPECT_EQ(targets(t, {"V9", "V2"}).error().message(), "no track V9: the timeline has V1, V2, A1");
}

TEST(PrimitiveFreeVideo, TriesTheTopTrackOrAddsOne) {
  struct Case {
    const char* name;
    std::vector<Track> tracks;
    std::vector<Clip> clips;
    std::string want;
    std::vector<std::string> after;  // track ids afterwards
  };
  const Case cases[] = {
      {"top busy",
       {trackOf("V1"), trackOf("V2"), trackOf("A1")},
       {clipOn("c1", "V2", 15, 10)},
       "V3",
       {"V1", "V2", "V3", "A1"}},
      {"top free",
       {trackOf("V1"), trackOf("V2"), trackOf("A1")},
       {clipOn("c1", "V2", 0, 10), clipOn("c2", "V2", 20, 5)},
       "V2",
       {"V1", "V2", "A1"}},
      {"only V1", {trackOf("V1"), trackOf("A1")}, {}, "V2", {"V1", "V2", "A1"}},
      {"top locked", {trackOf("V1"), trackOf("V2", true)}, {}, "V3", {"V1", "V2", "V3"}},
      {"below the top is not tried",
       {trackOf("V1"), trackOf("V2"), trackOf("V3")},
       {clipOn("c1", "V3", 0, 30)},
       "V4",
       {"V1", "V2", "V3", "V4"}},
      // The new track goes before the first sound track, so it is not the
      // last video track here; the answer is the track that was added.
      {"tracks out of kind order",
       {trackOf("V1"), trackOf("A1"), trackOf("V2")},
       {clipOn("c1", "V2", 0, 30)},
       "V3",
       {"V1", "V3", "A1", "V2"}},
  };
  for (const Case& c : cases) {
    Timeline t = timelineOf(c.tracks, c.clips);
    // The arguments are a start and an end: V2 with clips on [0, 10) and [20, 25) is free for [10,
    // 20), while a clip on [15, 25) makes it busy. A sole V1 is not offered even when empty; a
    // track is added above it.
    auto got = freeVideo(t, 10, 20);
    ASSERT_TRUE(got.ok()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
    std::vector<std::string> ids;
    for (const Track& tr : t.tracks) ids.push_back(tr.id);
    EXPECT_EQ(ids, c.after) << c.name;
  }
}

TEST(PrimitiveFreeVideo, SkipsIdsAProposalReserved) {
  Timeline t = timelineOf({trackOf("V1"), trackOf("A1")});
  t.mint = std::make_shared<Mint>();
  // V2 is skipped although no track bears it. The id finally chosen joins the same set, which
  // keeps it from being handed out again.
  t.mint->taken = {"V2"};
  EXPECT_EQ(*freeVideo(t, 0, 10), "V3");
  EXPECT_TRUE(t.mint->taken.contains("V3"));
  const Track& added = *track(t, "V3");
  EXPECT_EQ(jsonform::toJSON(added), R"({"id":"V3","kind":"video","name":"V3"})");
}

}  // namespace
}  // namespace tulvo::engine
