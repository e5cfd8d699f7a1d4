/*
 * These tests drive Apply and the helpers beneath it with small timelines built in memory, and
 * compare the answers as JSON, id lists or exact error text. A batch runs on a copy: its commands
 * apply in order, the copy is put in order and checked, and the first refusal ends the batch with
 * that command's index. The settling tests compare the quick route, which relies on noted changes,
 * with a timeline settled whole or with commands applied singly. A settled starting timeline
 * matters there, because the noted changes only mean something relative to one.
 */
#include "internal/engine/edit/apply.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/edit/commands.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/layout_test.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Shared by the two tests that meet a missing track, one through Apply and one through writable,
// so both routes must give the same words.
const char* const kTrackHint = "timeline.track_add (kind video or audio) adds one";

Op opOf(std::string name) {
  Op op;
  op.op = std::move(name);
  return op;
}

// No clip is named, so the split cuts what lies across the frame on more than one track: on
// twoTracks, a split at 20 cuts both c1 and c2.
Op splitAt(int64_t at) {
  Op op = opOf("split");
  op.at = at;
  return op;
}

// The edge is fixed to the tail, so a negative delta shortens the clip and leaves its start where
// it is.
Op trimOf(std::string clip, int64_t delta) {
  Op op = opOf("trim");
  op.clip = std::move(clip);
  op.edge = "tail";
  op.delta = delta;
  return op;
}

// c1 covers frames 0 to 50 and c2 covers 10 to 40, ends excluded. Tests that split at 20 rely on
// both clips crossing that frame.
Timeline twoTracks() {
  return timelineOf({trackOf("V1"), trackOf("A1")},
                    {clipOn("c1", "V1", 0, 50), clipOn("c2", "A1", 10, 30)});
}

TEST(ApplyBatch, EmptyBatchAnswersAnEqualCopy) {
  Timeline t = twoTracks();
  // Set explicitly so that the pointer comparison below is about a real object and cannot pass by
  // matching null with null.
  t.mint = std::make_shared<Mint>();
  const std::string before = jsonform::toJSON(t);
  Applied got = Apply({}, t, {});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(jsonform::toJSON(got.timeline()), before);
  EXPECT_EQ(got.timeline().mint, t.mint);  // the reservation is shared, not copied
  // Writing to the answer must not reach the caller's clips, even though the two timelines share a
  // mint.
  got.timeline().clips.edit(0).len = 7;
  EXPECT_EQ(jsonform::toJSON(t), before);
}

TEST(ApplyBatch, SucceedsNormalisedWithTheIdsItMinted) {
  const Sources sources = tableOf({sourceOf("s1", 100)});
  const Timeline t = twoTracks();
  Applied got = Apply(sources, t, {splitAt(20), trimOf("c1", -5)});
  ASSERT_TRUE(got.ok()) << got.error().message();
  // The split leaves c1 at 0 to 20 and makes c101 at 20 to 50, then does the same to c2 with c102.
  // The new ids come in minting order, but the list is ordered by track, so c101 stands before c2.
  EXPECT_THAT(idsOf(got.timeline()), ElementsAre("c1", "c101", "c2", "c102"));
  EXPECT_EQ(got.timeline().next, 102);
  // The counter advances only in the answer; the caller's timeline still stands at 100.
  EXPECT_EQ(t.next, 100);
}

TEST(ApplyBatch, RefusalLeavesTheCallersTimelineUntouched) {
  const Sources sources = tableOf({sourceOf("s1", 100)});
  Timeline t = twoTracks();
  t.markers = {markerAt("m1", 30)};
  const std::string before = jsonform::toJSON(t);
  // The first split succeeds on the working copy before the trim fails, so this shows that work
  // already done is dropped too. The index in the error counts from 0, hence 1 for the trim.
  Applied got = Apply(sources, t, {splitAt(20), trimOf("c9", 5), splitAt(30)});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), (EditError{1, "trim", "no clip c9", ""}));
  EXPECT_EQ(got.error().message(), "op 1 (trim): no clip c9");
  EXPECT_EQ(jsonform::toJSON(t), before);
  EXPECT_EQ(t.next, 100);
}

TEST(ApplyBatch, RefusalCarriesTheCommandsHint) {
  Op move = opOf("move");
  move.clip = "c1";
  move.track = "V9";
  Applied got = Apply({}, twoTracks(), {move});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "op 0 (move): no track V9: the timeline has V1, A1");
  EXPECT_EQ(HintOf(got.error()), kTrackHint);
}

// Names match exactly, including case and trailing whitespace. The message gives the name twice:
// raw in the parentheses, then quoted with escapes, which is why the newline case spans two lines
// in the first place and shows \n in the second.
TEST(ApplyBatch, UnknownCommandsAreRefusedByName) {
  struct Case {
    std::string name, want;
  };
  const Case cases[] = {
      {"Split", R"(op 0 (Split): no command "Split")"},
      {"", R"(op 0 (): no command "")"},
      {"split\n", R"(op 0 (split
): no command "split\n")"},
      {"no_such_command_at_all",
       R"(op 0 (no_such_command_at_all): no command "no_such_command_at_all")"},
  };
  for (const Case& c : cases) {
    // Starts from a split that would succeed, so the replaced name is the only reason left to
    // refuse.
    Op op = splitAt(20);
    op.op = c.name;
    Applied got = Apply({}, twoTracks(), {op});
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error().message(), c.want);
    EXPECT_EQ(HintOf(got.error()), "");
  }
}

TEST(ApplyBatch, ReadsSourcesAtTheTimelinesRate) {
  Source fast = sourceOf("s1", 200);
  // 200 frames at 50 a second last 4 seconds, which is 100 frames at 25. The insert asks for 90 to
  // 110, which fits the source's own count but not the converted one.
  fast.fps = 50;  // 100 frames at the timeline's 25
  Op insert = opOf("insert");
  insert.src = "s1";
  insert.in = 90;
  insert.len = 20;
  Applied got = Apply(tableOf({fast}), twoTracks(), {insert});
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.error().Msg, StartsWith("frames 90–110 are outside src s1 (0–100)"));
  EXPECT_THAT(got.error().Hint, HasSubstr("retime.freeze"));
}

// The split itself is fine here; the fault is already in the clips on V2, which end before frame
// 20 and are not cut. The check after the command finds it and reports it under that command's
// index and name, with an "engine: " prefix and no hint.
TEST(ApplyBatch, BrokenRuleAfterACommandIsAnEngineRefusal) {
  struct Case {
    const char* name;
    std::vector<Clip> v2;
    std::string want;  // empty: passes
  };
  Clip negative = clipOn("c5", "V2", 0, 10, -1);
  Clip titled = titleOn("c6", "V2", 0, 10);
  // A negative in is refused only for a clip that reads a source, so the same kind of value that
  // fails on c5 passes on a title.
  titled.in = -3;
  const Case cases[] = {
      {"touching", {clipOn("c5", "V2", 0, 10), clipOn("c6", "V2", 10, 10)}, ""},
      {"one frame over",
       {clipOn("c5", "V2", 0, 10), clipOn("c6", "V2", 9, 10)},
       "engine: clips s1 on V2 and s1 on V2 overlap on V2"},
      {"title reads no source", {titled}, ""},
      {"source clip before its first frame",
       {negative},
       "engine: s1 on V2 would be at 0 with in -1 and length 10"},
  };
  for (const Case& c : cases) {
    Timeline t = twoTracks();
    // V2 goes between V1 and A1, so its place in the track list, and not the order of adding,
    // decides where its clips sort.
    t.tracks.insert(t.tracks.begin() + 1, trackOf("V2"));
    for (const Clip& clip : c.v2) t.clips.push_back(clip);
    Applied got = Apply({}, t, {splitAt(20)});
    if (c.want.empty()) {
      EXPECT_TRUE(got.ok()) << c.name << ": " << got.error().message();
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), (EditError{0, "split", c.want, ""})) << c.name;
    }
  }
}

// Checks invariants on the list exactly as given, then checks that settle reports what normalize
// followed by invariants would. Clips are named in messages by source or title words, so two clips
// of s1 read alike.
TEST(ApplyInvariants, FirstBrokenRuleInClipOrder) {
  struct Case {
    const char* name;
    std::vector<Clip> clips;
    std::string want;
  };
  // An empty source together with a motion or the adjustment flag makes a clip that reads no
  // source, so its in of -2 is accepted.
  Clip motion = clipOn("m", "V1", 0, 5, -2, "");
  motion.motion.emplace().name = "bars";
  Clip adjustment = clipOn("a", "V1", 5, 5, -2, "");
  adjustment.adjustment = true;
  const Case cases[] = {
      {"fine", {clipOn("c1", "V1", 0, 10), clipOn("c2", "A1", 0, 10)}, ""},
      {"made clips read no source", {motion, adjustment}, ""},
      {"len 0 at a valid place",
       {clipOn("c1", "V1", 5, 0)},
       "s1 on V1 would be at 5 with in 0 and length 0"},
      {"before the start",
       {clipOn("c1", "V1", -1, 5, 3)},
       "s1 on V1 would be at -1 with in 3 and length 5"},
      {"on no track", {clipOn("c1", "V7", 0, 5)}, "s1 on V7 is on no track"},
      {"titles by their words",
       {titleOn("c1", "V1", 0, 10, "Hi"), titleOn("c2", "V1", 5, 10, "There")},
       "clips the title “Hi” on V1 and the title “There” on V1 overlap on V1"},
      {"overlap on another track does not count",
       {clipOn("c1", "V1", 0, 10), clipOn("c2", "A1", 5, 10)},
       ""},
      {"out of order, the first in list order",
       {clipOn("c2", "A1", 0, 0), clipOn("c1", "V1", 0, 0)},
       "s1 on A1 would be at 0 with in 0 and length 0"},
      {"out of order on one track",
       {clipOn("c2", "V1", 10, 10), clipOn("c1", "V1", 0, 10)},
       "clips s1 on V1 and s1 on V1 overlap on V1"},
      {"one id on two clips",
       {clipOn("c1", "V1", 0, 10), clipOn("c1", "A1", 0, 10)},
       "clips s1 on V1 and s1 on A1 have the same id c1"},
  };
  auto said = [](const errs::Status& s) { return s.ok() ? "" : s.error().message(); };
  for (const Case& c : cases) {
    const Timeline t = timelineOf({trackOf("V1"), trackOf("A1")}, c.clips);
    // Invariants expects clips already in order. In the case "out of order on one track" the clips
    // cover 10 to 20 and 0 to 10 and share no frame, yet the later start listed first is reported
    // as an overlap. After normalize the same clips pass.
    EXPECT_EQ(said(invariants(t)), c.want) << c.name;
    // settle is normalize and then invariants, in whichever order they meet.
    Timeline settled = t, normal = t;
    const std::string got = said(settle(settled));
    normalize(normal);
    EXPECT_EQ(got, said(invariants(normal))) << c.name;
    EXPECT_EQ(idsOf(settled), idsOf(normal)) << c.name;
  }
}

// A settled timeline changed in a few clips, by the writes commands make,
// settles to the order and the first broken rule a timeline settled whole
// does: ties, clips moved onto another's place or track, onto no track,
// made longer over the next, taken out or added.
TEST(ApplySettle, AFewChangedClipsSettleAsTheWholeTimelineDoes) {
  uint64_t seed = 19;
  // Gives a value from 0 to below - 1, so below must be positive. The fixed seed makes a failing
  // round repeatable, and the shift takes the high bits because the low bits of such a generator
  // repeat after short periods.
  auto next = [&](int64_t below) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int64_t>((seed >> 33) % static_cast<uint64_t>(below));
  };
  // V9 is not on the timeline. Only the track change below draws from all four names, so that
  // write alone can put a clip on no track.
  const std::vector<std::string> tracks{"V1", "V2", "A1", "V9"};
  int broken = 0, kept = 0;
  for (int round = 0; round < 400; ++round) {
    // The longer lists take enough writes to pass the few that are moved
    // one by one.
    const bool longer = round % 2 == 1;
    std::vector<Clip> clips;
    for (int i = 0; i < (longer ? 120 : 60); ++i)
      clips.push_back(clipOn(fmt::format("c{}", i), tracks[i % 3], 10 * (i / 3), 5 + next(5)));
    Timeline t = timelineOf({trackOf("V1"), trackOf("V2"), trackOf("A1")}, clips);
    // Clips on a track start 10 frames apart and last 5 to 9, so the starting timeline cannot
    // overlap and must settle. The writes that follow are then changes to a settled list.
    ASSERT_TRUE(settle(t));
    ASSERT_TRUE(Settled(t));
    const int writes = 1 + static_cast<int>(next(longer ? 14 : 6));
    for (int w = 0; w < writes; ++w) {
      // The list cannot run empty: a round makes at most 6 writes to 60 clips or 14 to 120.
      const size_t i = static_cast<size_t>(next(static_cast<int64_t>(t.clips.size())));
      switch (next(5)) {
        case 0:
          // Starts are multiples of 10 plus 0 to 2, so a clip may tie exactly with another's
          // start, overlap it slightly or land past the last one.
          t.clips.edit(i).at = 10 * next(longer ? 42 : 22) + next(3);
          break;
        case 1:
          // The change runs from -2 to 9 frames. An added clip of 1 frame can drop to -1, which
          // breaks the length rule, while growth can run into the next clip.
          t.clips.edit(i).len += next(12) - 2;
          break;
        case 2:
          t.clips.edit(i).track = tracks[static_cast<size_t>(next(4))];
          break;
        case 3:
          t.clips.erase(i);
          break;
        default:
          // Added at the end too, as a command adds the clips it makes.
          t.clips.insert(next(3) == 0 ? t.clips.size() : i,
                         clipOn(fmt::format("n{}", w), tracks[static_cast<size_t>(next(3))],
                                10 * next(22) + next(10), 1 + next(9)));
      }
    }
    Timeline whole = t;
    // The copy stops watching its clips, so its settle has no noted changes to go by and serves as
    // the reference.
    whole.clips.unwatch();
    const errs::Status a = settle(t), b = settle(whole);
    ASSERT_EQ(a.ok() ? "" : a.error().message(), b.ok() ? "" : b.error().message())
        << "round " << round;
    // Once both sides refuse with the same text, the order of the clips is not compared.
    if (!a) {
      ++broken;
      continue;
    }
    ++kept;
    ASSERT_EQ(idsOf(t), idsOf(whole)) << "round " << round;
    // The end is taken over all clips because the list is ordered by track, so the last clip in it
    // need not end last.
    int64_t end = 0;
    for (const Clip& c : t.clips) end = std::max(end, c.at + c.len);
    ASSERT_TRUE(Settled(t));
    EXPECT_EQ(Length(t), end) << "round " << round;
  }
  // Both outcomes were met often enough to tell.
  EXPECT_GT(broken, 50);
  EXPECT_GT(kept, 30);
}

TEST(ApplyNormalize, OrdersByTrackPlaceThenAtStably) {
  Timeline t =
      timelineOf({trackOf("V2"), trackOf("V1"), trackOf("A1")},
                 {clipOn("a", "A1", 0, 5), clipOn("b", "V1", 20, 5), clipOn("c", "V2", 10, 5),
                  clipOn("d", "V1", 5, 5), clipOn("e", "V2", 10, 5), clipOn("f", "V2", 0, 5)});
  t.markers = {markerAt("m1", 30), markerAt("m2", 10), markerAt("m3", 30), markerAt("m4", 0)};
  normalize(t);
  // Track order follows the timeline's own list, V2 before V1, and not the names. c and e both
  // start at 10 and keep their given order, as do the markers m1 and m3 at 30.
  EXPECT_THAT(idsOf(t), ElementsAre("f", "c", "e", "d", "b", "a"));
  std::vector<std::string> markers;
  for (const Marker& m : t.markers) markers.push_back(m.id);
  EXPECT_THAT(markers, ElementsAre("m4", "m2", "m1", "m3"));
  std::vector<std::string> tracks;
  for (const Track& tr : t.tracks) tracks.push_back(tr.id);
  EXPECT_THAT(tracks, ElementsAre("V2", "V1", "A1"));
}

TEST(ApplyNormalize, UnknownTrackSortsWithTheFirst) {
  Timeline t = timelineOf({trackOf("V1"), trackOf("A1")},
                          {clipOn("a", "A1", 0, 5), clipOn("x", "V9", 50, 5)});
  normalize(t);
  // x starts at 50 and still comes before a at 0, because its unknown track ranks with V1.
  // Normalize does not refuse it; that is left to invariants.
  EXPECT_THAT(idsOf(t), ElementsAre("x", "a"));
  EXPECT_EQ(invariants(t).error().message(), "s1 on V9 is on no track");
}

TEST(ApplyTracks, WritableAndUnlocked) {
  const Timeline t =
      timelineOf({trackOf("V1"), trackOf("V2", true), trackOf("A1", true), trackOf("A2")});
  EXPECT_TRUE(writable(t, "V1").ok());

  errs::Status locked = writable(t, "V2");
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error().message(), "track V2 is locked");
  EXPECT_EQ(HintOf(locked.error()), "");

  errs::Status missing = writable(t, "V3");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "no track V3: the timeline has V1, V2, A1, A2");
  EXPECT_EQ(HintOf(missing.error()), kTrackHint);

  // An empty kind matches both video and audio tracks, and the names come back in timeline order.
  EXPECT_THAT(unlocked(t, ""), ElementsAre("V1", "A2"));
  EXPECT_THAT(unlocked(t, "video"), ElementsAre("V1"));
  EXPECT_THAT(unlocked(t, "audio"), ElementsAre("A2"));
}

TEST(ApplyErrors, TextAndHints) {
  EXPECT_EQ((EditError{3, "move", "no clip c1", ""}).message(), "op 3 (move): no clip c1");
  // A negative index means the error belongs to no place in a batch, so the "op N (name): " prefix
  // is dropped.
  EXPECT_EQ((EditError{-1, "move", "no clip c1", ""}).message(), "no clip c1");
  EXPECT_EQ(HintOf(fail("no clip {}", "c1")), "");
  EXPECT_EQ(fail("{} is {} to {}", "pan", -1, 1).message(), "pan is -1 to 1");
  EXPECT_EQ(HintOf(Hinted(fail("x"), "try y")), "try y");
}

TEST(ApplyDocs, LooksDocListsEveryLookInByteOrder) {
  const std::string doc = LooksDoc();
  size_t pos = 0;
  std::string last;
  for (const auto& [name, title] : Looks()) {
    // Strictly less, so a repeated name fails as well as a misplaced one.
    EXPECT_LT(last, name);
    last = name;
    if (pos > 0) {
      EXPECT_EQ(doc.substr(pos, 2), "; ") << name;
      pos += 2;
    }
    const std::string piece = name + " (" + LookDocs().at(name) + ")";
    EXPECT_EQ(doc.substr(pos, piece.size()), piece);
    pos += piece.size();
  }
  // Nothing may follow the last look, not even a separator.
  EXPECT_EQ(pos, doc.size());
}

// A long batch finds clips by id through its copy's own index and settles
// from the places noted as clips changed; it must end as its commands
// applied one by one to fresh copies, which walk, and be refused at the
// same command.
TEST(Apply, ALongBatchEndsAsItsCommandsOneByOne) {
  const Sources src = tableOf({sourceOf("s1", 100000)});
  std::vector<Clip> clips;
  // Even clips go on V1 and odd ones on A1, each filling 10 frames with no gaps, so c40 starts at
  // 200 on V1 and c41 at 200 on A1.
  for (int i = 0; i < 300; ++i)
    clips.push_back(clipOn("c" + std::to_string(i), i % 2 ? "A1" : "V1", (i / 2) * 10, 10, i));
  const Timeline t = timelineOf({trackOf("V1"), trackOf("A1")}, clips);
  auto set = [](int i, double gain) {
    Op o{.op = "set", .clip = "c" + std::to_string(i)};
    o.gain = gain;
    return o;
  };
  auto move = [](int i, int64_t at) {
    return Op{.op = "move", .clip = "c" + std::to_string(i), .at = at};
  };
  std::vector<Op> ops;
  for (int i = 1; i < 80; i += 2) ops.push_back(set(i, -3));
  // Moved past the end and back among the others, so the order changes
  // between finds; then deleted, so the places after it move down.
  ops.push_back(move(20, 5000));
  for (int i = 21; i < 60; i += 2) ops.push_back(set(i, -6));
  // Frame 505 lies inside c100, which was laid at 500 to 510, so this move lands among neighbours,
  // unlike the one to 5000.
  ops.push_back(move(20, 505));
  // V1's clips sort before A1's, so taking c40 out shifts the place of the odd clips that the next
  // sets look up.
  ops.push_back(Op{.op = "delete", .clips = {"c40"}});
  for (int i = 41; i < 99; i += 2) ops.push_back(set(i, -9));
  ops.push_back(move(99, 3000));
  ops.push_back(set(99, -12));

  auto oneByOne = [&](const std::vector<Op>& batch) -> Applied {
    Timeline cur = Clone(t);
    for (size_t i = 0; i < batch.size(); ++i) {
      Applied a = Apply(src, cur, {batch[i]});
      // Each command runs as a batch of one and would report index 0, so the error is rebuilt with
      // its place in the long batch.
      if (!a) return EditError{static_cast<int>(i), a.error().Op, a.error().Msg, a.error().Hint};
      cur = std::move(a.timeline());
    }
    return cur;
  };
  Applied whole = Apply(src, t, ops);
  ASSERT_TRUE(whole) << whole.error().message();
  Applied each = oneByOne(ops);
  ASSERT_TRUE(each) << each.error().message();
  EXPECT_EQ(jsonform::toJSON(whole.timeline()), jsonform::toJSON(each.timeline()));

  // The deleted clip named later refuses the batch at that command.
  ops.push_back(set(40, -1));
  ops.push_back(set(41, -1));
  Applied refused = Apply(src, t, ops);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), oneByOne(ops).error());
  // The refusal is at the set on c40, second from the end. The set on c41 after it names a clip
  // that still exists and must not affect the answer.
  EXPECT_EQ(refused.error().Index, static_cast<int>(ops.size()) - 2);
}

}  // namespace
}  // namespace tulvo::engine
