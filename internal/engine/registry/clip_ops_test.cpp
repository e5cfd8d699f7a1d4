/*
 * Takes every clip op down the path a real call follows: JSON arguments are validated, lowered to
 * engine commands, and the commands applied to a small cut built in memory. The first tests pin
 * the definitions, the exact command text and the engine's refusals. The ClipReorder tests look
 * mostly at the outcome, since one call there yields many commands whose order matters. The
 * numbers in the expectations follow from the fixtures' starts, lengths and in points, so a change
 * to a fixture means working them out again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using namespace engine::testing;

// The lengths matter: long leaves frames to spare on both sides of most clips cut from it, while
// short has just 120, so a clip of 36 frames from its frame 84 has no tail left for a dissolve.
// Only shoot is given the graded media, so asking for it on a clip of long is refused.
engine::Sources clipSources() {
  engine::Source shoot = sourceOf("shoot", 3000);
  shoot.media.push_back(mediaOf("grade_v2"));
  // Ends with the clips that use its last frames.
  return tableOf(
      {sourceOf("long", 1000), sourceOf("short", 120), sourceOf("beach_03", 1000), shoot});
}

// V1: a (0–48, linked to its sound sa on A1), b (48–72), c (72–120), all
// with handles. V2: d (0–100) of a source with a graded version, then m
// (100–140), a multicam clip of long and short linked to its sound ms on A1.
engine::Timeline clipCut() {
  auto t =
      timelineOf({trackOf("V1"), trackOf("V2"), trackOf("A1")},
                 {clipOn("a", "V1", 0, 48, 50, "long"), clipOn("b", "V1", 48, 24, 200, "long"),
                  clipOn("c", "V1", 72, 48, 300, "long"), clipOn("d", "V2", 0, 100, 0, "shoot"),
                  clipOn("m", "V2", 100, 40, 50, "long"), clipOn("sa", "A1", 0, 48, 50, "long"),
                  clipOn("ms", "A1", 100, 40, 50, "long")});
  // Linked clips share the same link string; each chained assignment gives one to a picture and
  // its sound.
  engine::clip(t, "a")->link = engine::clip(t, "sa")->link = "la";
  engine::clip(t, "m")->link = engine::clip(t, "ms")->link = "lm";
  // The number in an angle is its offset from the first: frame 50 of long is the same moment as
  // frame 30 of short. Picture and sound both get the list, so the sound is able to follow when
  // asked.
  for (const char* id : {"m", "ms"})
    engine::clip(t, id)->angles = {{"long", 0, "A"}, {"short", -20, "B"}};
  return t;
}

// Validation comes before lowering, and its error is returned in the same form as a lowering
// error, so a test can't tell from the result alone which step refused. The name has to be a
// registered op, as the lookup is dereferenced directly.
Lowered lowerOn(const engine::Timeline& t, const std::string& name, const std::string& args,
                const engine::Sources& sources = clipSources()) {
  const auto& op = *ByName(name);
  Args a = json::parse(args);
  if (auto bad = op.Validate(a)) return bad->error();
  return op.Lower(t, sources, a);
}

// One command per line with no newline at the end, so a single command compares equal to its bare
// JSON and an unexpected second one shows up as an extra line. An empty list gives an empty
// string.
std::string lines(const std::vector<engine::Op>& ops) {
  std::string out;
  for (const auto& o : ops) out += (out.empty() ? "" : "\n") + jsonform::toJSON(o);
  return out;
}

// ElementsAre compares the order as well as the names, so adding or moving an op in clipOps means
// changing this list. The lookups after it go through the registry by name.
TEST(ClipOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& o : clipOps()) names.push_back(o.Name);
  EXPECT_THAT(names,
              ::testing::ElementsAre("clip.trim", "clip.roll", "clip.slip", "clip.slide",
                                     "clip.move", "clip.reorder", "clip.delete", "clip.replace",
                                     "clip.enable", "clip.version", "clip.fade", "clip.dissolve",
                                     "clip.keyframe", "clip.link", "clip.unlink", "clip.angle"));
  EXPECT_THAT(ByName("clip.delete")->Writes, ::testing::ElementsAre("clips", "length"));
  EXPECT_TRUE(ByName("clip.slip")->Keywords.empty());
  EXPECT_EQ(ByName("clip.dissolve")->Interchange.at("edl"), "yes");
}

// Each call's exact command, then that command applied to the cut:
// accepted, or refused with the command's sentence.
TEST(ClipOps, LowerToTheEngineCommands) {
  // want is compared character by character, so the order of the JSON fields counts too.
  struct Case {
    const char* op;
    const char* args;
    const char* want;
    const char* refused;  // "" when the engine takes it
  };
  // Zeros and defaults are not all written alike. A move leaves out at 0, but dissolve, angle and
  // the key's f keep theirs, and off is written even when false. linked appears as true when the
  // call doesn't mention it, and vanishes when the call gives false. The refused rows are valid
  // calls whose trouble shows only against this cut.
  const Case cases[] = {
      {"clip.trim", R"({"clip": "b", "edge": "tail", "delta": -6, "ripple": true})",
       R"({"op":"trim","clip":"b","edge":"tail","delta":-6,"ripple":true})", ""},
      {"clip.trim", R"({"clip": "c", "edge": "head", "delta": 12})",
       R"({"op":"trim","clip":"c","edge":"head","delta":12})", ""},
      {"clip.trim", R"({"clip": "b", "edge": "tail", "delta": -24})",
       R"({"op":"trim","clip":"b","edge":"tail","delta":-24})",
       "a trim of -24 would leave nothing of src long on V1"},
      {"clip.roll", R"({"clip": "a", "delta": 4})", R"({"op":"roll","clip":"a","delta":4})", ""},
      {"clip.roll", R"({"clip": "c", "delta": 4})", R"({"op":"roll","clip":"c","delta":4})",
       "no clip right after src long on V1 to roll into"},
      {"clip.slip", R"({"clip": "b", "delta": 10})", R"({"op":"slip","clip":"b","delta":10})", ""},
      {"clip.slide", R"({"clip": "b", "delta": 3})", R"({"op":"slide","clip":"b","delta":3})", ""},
      {"clip.move", R"({"clip": "a", "at": 200})", R"({"op":"move","clip":"a","at":200})", ""},
      {"clip.move", R"({"clip": "d", "at": 120, "track": "V1"})",
       R"({"op":"move","clip":"d","at":120,"track":"V1"})", ""},
      // at 0 is written by leaving it out.
      {"clip.move", R"({"clip": "d", "at": 0, "track": "A1"})",
       R"({"op":"move","clip":"d","track":"A1"})", "A1 is a audio track"},
      {"clip.delete", R"({"clips": ["b"], "ripple": true})",
       R"({"op":"delete","clips":["b"],"ripple":true})", ""},
      {"clip.replace", R"({"clip": "b", "src": "beach_03", "in": 40})",
       R"({"op":"replace","clip":"b","src":"beach_03","in":40})", ""},
      {"clip.replace", R"({"clip": "b", "src": "nope"})",
       R"({"op":"replace","clip":"b","src":"nope"})", "no source nope"},
      {"clip.enable", R"({"clip": "b", "on": false})", R"({"op":"set","clip":"b","off":true})", ""},
      {"clip.enable", R"({"clip": "b", "on": true})", R"({"op":"set","clip":"b","off":false})", ""},
      {"clip.version", R"({"clip": "d", "media": "grade_v2"})",
       R"({"op":"set","clip":"d","media":"grade_v2"})", ""},
      {"clip.version", R"({"clip": "b", "media": "grade_v2"})",
       R"({"op":"set","clip":"b","media":"grade_v2"})", "src long has no grade_v2"},
      {"clip.version", R"({"clip": "sa", "media": "v1"})",
       R"({"op":"set","clip":"sa","media":"v1"})", "src long on A1 is a sound clip"},
      {"clip.fade", R"({"clip": "b", "fade_out": 12})",
       R"({"op":"set","clip":"b","fade_out":12,"linked":true})", ""},
      {"clip.fade", R"({"clip": "b", "fade_in": 4, "linked": false})",
       R"({"op":"set","clip":"b","fade_in":4})", ""},
      {"clip.fade", R"({"clip": "b", "fade_in": 20, "fade_out": 20})",
       R"({"op":"set","clip":"b","fade_in":20,"fade_out":20,"linked":true})",
       "fades of 20 and 20 frames don't fit in src long on V1 (24 frames)"},
      {"clip.dissolve", R"({"clip": "b", "frames": 12})",
       R"({"op":"set","clip":"b","dissolve":12,"linked":true})", ""},
      {"clip.dissolve", R"({"clip": "b", "frames": 0, "linked": false})",
       R"({"op":"set","clip":"b","dissolve":0})", ""},
      {"clip.dissolve", R"({"clip": "a", "frames": 12})",
       R"({"op":"set","clip":"a","dissolve":12,"linked":true})",
       "nothing cuts into src long on V1: a dissolve needs a clip right before it (use a fade in)"},
      {"clip.keyframe", R"({"clip": "b", "value": "opacity", "f": 0, "v": 0.5})",
       R"({"op":"keyframe","clip":"b","value":"opacity","key":{"f":0,"v":0.5}})", ""},
      {"clip.keyframe", R"({"clip": "b", "value": "scale", "f": 6, "ease": "out"})",
       R"({"op":"keyframe","clip":"b","value":"scale","key":{"f":6,"v":0,"ease":"out"}})",
       "scale is 0.01 to 20"},
      {"clip.keyframe", R"({"clip": "b", "value": "opacity", "f": 6, "remove": true})",
       R"({"op":"keyframe","clip":"b","value":"opacity","key":{"f":6,"v":0},"remove":true})", ""},
      {"clip.link", R"({"clips": ["b", "d"]})", R"({"op":"link","clips":["b","d"]})", ""},
      {"clip.link", R"({"clips": ["b"]})", R"({"op":"link","clips":["b"]})",
       "link needs two clips or more"},
      {"clip.unlink", R"({"clips": ["a"]})", R"({"op":"unlink","clips":["a"]})", ""},
      {"clip.angle", R"({"clip": "m", "angle": 1})", R"({"op":"angle","clip":"m","angle":1})", ""},
      {"clip.angle", R"({"clip": "m", "angle": 0, "sound": true})",
       R"({"op":"angle","clip":"m","angle":0,"sound":true})", ""},
      {"clip.angle", R"({"clip": "m", "angle": 2})", R"({"op":"angle","clip":"m","angle":2})",
       "angle is 0 to 1"},
      {"clip.angle", R"({"clip": "b", "angle": 1})", R"({"op":"angle","clip":"b","angle":1})",
       "src long on V1 is not a multicam clip"},
  };
  // One cut serves all the rows: it is const and the result is read from what Apply returns, so no
  // row sees the edits of another.
  const engine::Timeline cut = clipCut();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    auto lowered = lowerOn(cut, c.op, c.args);
    // The refused rows must lower too, since their refusal is expected from Apply. A failed ASSERT
    // leaves the whole test, so the rows after it don't run.
    ASSERT_TRUE(lowered) << lowered.error().message();
    EXPECT_EQ(lines(*lowered), c.want);
    auto applied = engine::Apply(clipSources(), cut, *lowered);
    if (*c.refused == '\0') {
      EXPECT_TRUE(applied) << applied.error().message();
    } else {
      ASSERT_FALSE(applied);
      // The whole sentence must match. The engine describes a clip by its source and track, as in
      // src long on V1, not by its id, so changing a clip's source in the fixture changes these
      // texts.
      EXPECT_EQ(applied.error().Msg, c.refused);
    }
  }
}

TEST(ClipOps, EnableTurnsBackOnAndFadesReachTheLinkedSound) {
  engine::Timeline cut = clipCut();
  // The clip is switched off in the fixture first; otherwise a command that did nothing would pass
  // as well.
  engine::clip(cut, "b")->off = true;
  auto lowered = lowerOn(cut, "clip.enable", R"({"clip": "b", "on": true})");
  ASSERT_TRUE(lowered);
  auto applied = engine::Apply(clipSources(), cut, *lowered);
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_FALSE(engine::clip(applied.timeline(), "b")->off);

  // The picture's fade is 10 in both rows; only the sound's differs, 10 by default and 0 when
  // linked is false.
  for (const auto& [args, soundFade] :
       {std::pair{R"({"clip": "a", "fade_in": 10})", 10},
        std::pair{R"({"clip": "a", "fade_in": 10, "linked": false})", 0}}) {
    lowered = lowerOn(cut, "clip.fade", args);
    ASSERT_TRUE(lowered);
    applied = engine::Apply(clipSources(), cut, *lowered);
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(engine::clip(applied.timeline(), "a")->fade_in, 10) << args;
    EXPECT_EQ(engine::clip(applied.timeline(), "sa")->fade_in, soundFade) << args;
  }
}

TEST(ClipOps, AngleTakesTheLinkedSoundOnlyWhenAsked) {
  const engine::Timeline cut = clipCut();
  // The picture changes source in both rows. Its in point goes from 50 to 50 - 20 = 30, the same
  // moment on the other angle, and the sound moves to short only in the second row.
  for (const auto& [args, soundFrom] :
       {std::pair{R"({"clip": "m", "angle": 1})", "long"},
        std::pair{R"({"clip": "m", "angle": 1, "sound": true})", "short"}}) {
    auto lowered = lowerOn(cut, "clip.angle", args);
    ASSERT_TRUE(lowered);
    auto applied = engine::Apply(clipSources(), cut, *lowered);
    ASSERT_TRUE(applied) << applied.error().message();
    const engine::Clip& m = *engine::clip(applied.timeline(), "m");
    EXPECT_EQ(m.src, "short") << args;
    EXPECT_EQ(m.in, 30) << args;
    EXPECT_EQ(engine::clip(applied.timeline(), "ms")->src, soundFrom) << args;
  }
}

// ---- clip.reorder ----

struct Placed {
  // Holds either the target of a move command or the start of a clip in a finished cut, depending
  // on which helper filled it.
  std::string clip;
  int64_t at;
  // Needed to compare whole vectors in the expectations.
  bool operator==(const Placed&) const = default;
};

// Keeps the commands' order, because parking must come before placing, and skips the dissolve
// commands. It also checks that no move names a track, as a reorder stays on its own.
std::vector<Placed> movesOf(const std::vector<engine::Op>& ops) {
  std::vector<Placed> out;
  for (const auto& o : ops)
    if (o.op == "move") {
      EXPECT_TRUE(o.track.empty()) << o.clip;
      out.push_back({o.clip, o.at});
    }
  return out;
}

// Sorted by id, so the expected lists don't depend on the order in which the timeline stores its
// clips.
std::vector<Placed> startsOf(const engine::Timeline& t) {
  std::vector<Placed> out;
  for (const auto& c : t.clips) out.push_back({c.id, c.at});
  std::sort(out.begin(), out.end(),
            [](const Placed& a, const Placed& b) { return a.clip < b.clip; });
  return out;
}

// c1 (0–48), c2 (48–72) with a 12-frame dissolve, c3 (72–120).
engine::Timeline threeShots() {
  // The lengths 48, 24 and 48 leave no gaps, so every start after a reorder is a plain sum of the
  // lengths before it.
  auto t = timelineOf({trackOf("V1")}, {clipOn("c1", "V1", 0, 48, 50, "long"),
                                        clipOn("c2", "V1", 48, 24, 200, "long"),
                                        clipOn("c3", "V1", 72, 48, 300, "long")});
  // A dissolve is stored on the clip it leads into, so this one sits on the cut between c1 and c2.
  engine::clip(t, "c2")->dissolve = 12;
  return t;
}

TEST(ClipReorder, ParksPlacesAndCarriesTheDissolve) {
  const engine::Timeline cut = threeShots();
  // All three clips change place, so each is moved twice. Parking starts at 120 + 1 = 121; c2
  // follows at 121 + 48 + 1 = 170 and c3 at 170 + 24 + 1 = 195. Then c1 and c2 go to their old
  // starts plus c3's 48 frames, 48 and 96.
  auto lowered = lowerOn(cut, "clip.reorder", R"({"clip": "c3", "index": 0})");
  ASSERT_TRUE(lowered) << lowered.error().message();
  // Parked one frame apart past the end (121), then placed; c3 goes to 0.
  EXPECT_EQ(movesOf(*lowered),
            (std::vector<Placed>{
                {"c1", 121}, {"c2", 170}, {"c3", 195}, {"c1", 48}, {"c2", 96}, {"c3", 0}}));
  // Six moves and then two dissolve commands. The new order is c3, c1, c2, so the 12 frames of the
  // second place pass from c2 to c1; c3 had none and gets none, so it needs no command. The size
  // is asserted because the next lines index into the list.
  ASSERT_EQ(lowered->size(), 8u);
  EXPECT_EQ(jsonform::toJSON((*lowered)[6]), R"({"op":"set","clip":"c1","dissolve":12})");
  EXPECT_EQ(jsonform::toJSON((*lowered)[7]), R"({"op":"set","clip":"c2","dissolve":0})");

  auto applied = engine::Apply(clipSources(), cut, *lowered);
  ASSERT_TRUE(applied) << applied.error().message();
  const engine::Timeline& t = applied.timeline();
  EXPECT_EQ(startsOf(t), (std::vector<Placed>{{"c1", 48}, {"c2", 96}, {"c3", 0}}));
  EXPECT_EQ(engine::clip(t, "c1")->dissolve, 12);
  EXPECT_EQ(engine::clip(t, "c2")->dissolve, 0);
  EXPECT_EQ(engine::clip(t, "c3")->dissolve, 0);
}

TEST(ClipReorder, PlacesAndDissolves) {
  struct Case {
    const char* name;
    const char* args;
    std::vector<Placed> starts;
    // Only the clips listed are checked, so a row may leave out those it has no interest in.
    std::vector<std::pair<std::string, int64_t>> dissolves;  // after the apply
  };
  // Moving c1 last puts it at 120 - 48 = 72, with c2 at 48 - 48 = 0 and c3 at 72 - 48 = 24; c3 now
  // stands second and takes the 12 frames. Index 9 is clamped to 2 and gives the same cut. Moving
  // c2 first puts c1 at 24, and c3 stays at 72 because it lies outside the range that changes
  // place.
  const Case cases[] = {
      // Later: the clips it passes move earlier by its length.
      {"later",
       R"({"clip": "c1", "index": 2})",
       {{"c1", 72}, {"c2", 0}, {"c3", 24}},
       {{"c1", 0}, {"c2", 0}, {"c3", 12}}},
      {"past the last is the last",
       R"({"clip": "c1", "index": 9})",
       {{"c1", 72}, {"c2", 0}, {"c3", 24}},
       {{"c3", 12}}},
      // c2 at place 0 has nothing before it: its dissolve goes.
      {"to the front",
       R"({"clip": "c2", "index": 0})",
       {{"c1", 24}, {"c2", 0}, {"c3", 72}},
       {{"c2", 0}, {"c1", 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cut is built again for each use, which is fine because the commands refer to clips by
    // id.
    auto lowered = lowerOn(threeShots(), "clip.reorder", c.args);
    ASSERT_TRUE(lowered) << lowered.error().message();
    auto applied = engine::Apply(clipSources(), threeShots(), *lowered);
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(startsOf(applied.timeline()), c.starts);
    for (const auto& [id, d] : c.dissolves)
      EXPECT_EQ(engine::clip(applied.timeline(), id)->dissolve, d) << id;
  }
}

TEST(ClipReorder, StayingPutMakesNothing) {
  // The third row asks for place 40, which clamps to 2, where c3 already stands. The comparison
  // with the current place comes after the clamp, so this also yields an empty list.
  for (const char* args : {R"({"clip": "c2", "index": 1})", R"({"clip": "c3", "index": 2})",
                           R"({"clip": "c3", "index": 40})"}) {
    auto lowered = lowerOn(threeShots(), "clip.reorder", args);
    ASSERT_TRUE(lowered) << args;
    EXPECT_TRUE(lowered->empty()) << args;
  }
  // An id that is not in the cut must give an error, not the empty list that stands for staying
  // put.
  auto missing = lowerOn(threeShots(), "clip.reorder", R"({"clip": "zz", "index": 0})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no clip zz");
}

TEST(ClipReorder, GapsMoveWithTheClipsAndShortHandlesDropTheDissolve) {
  // A gap between c2 and c3; c4 uses the last frames of its source and c1
  // has 2 frames before its in point.
  auto t = timelineOf(
      {trackOf("V1")},
      {clipOn("c1", "V1", 0, 48, 2, "long"), clipOn("c2", "V1", 48, 24, 200, "long"),
       clipOn("c3", "V1", 84, 24, 300, "long"), clipOn("c4", "V1", 108, 36, 84, "short")});
  engine::clip(t, "c2")->dissolve = 6;
  // c4 goes from 108 to 0 and the others start 36 frames later: c1 at 36, c2 at 84, c3 at 120. The
  // 12 empty frames between c2 and c3 are still there, from 108 to 120, because each passed clip
  // shifts by c4's length and is not closed up.
  auto lowered = lowerOn(t, "clip.reorder", R"({"clip": "c4", "index": 0})");
  ASSERT_TRUE(lowered) << lowered.error().message();
  auto applied = engine::Apply(clipSources(), t, *lowered);
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_EQ(startsOf(applied.timeline()),
            (std::vector<Placed>{{"c1", 36}, {"c2", 84}, {"c3", 120}, {"c4", 0}}));
  // Place 1 keeps its 6 frames only where the handles give them: c4 has no
  // tail and c1 2 frames of head, so c1 gets none; c2 takes c3's none.
  for (const char* id : {"c1", "c2", "c3", "c4"})
    EXPECT_EQ(engine::clip(applied.timeline(), id)->dissolve, 0) << id;
}

// A sound linked to a picture may start before it or end after it. Parked
// or placed, no group may land on another clip, since a move clears where
// it lands: every clip keeps its length.
TEST(ClipReorder, LinkedClipsLongerThanTheirPartnersAreNeverCleared) {
  struct Case {
    const char* name;
    std::vector<engine::Clip> clips;
    const char* args;
    std::vector<Placed> starts;
  };
  // Takes the clip by value, so a freshly built one can be given its link inside the table below.
  auto linked = [](engine::Clip c, const char* link) {
    c.link = link;
    return c;
  };
  // In the first row parking starts at 84 + 1 = 85. s1 reaches 60 frames from c1's start, so c2
  // parks at 85 + 60 + 1 = 146; counting c1's 48 frames alone would give 134, while s1 lies there
  // until 145. In the second row the first free frame is 201, and c1 parks 5 later at 206 so that
  // s1 starts at 201; with c1 at 201, s1 would start at 196, inside s9, which runs from 150 to
  // 200.
  const Case cases[] = {
      // s1 runs 12 frames past c1, over the gap to c2: parked by the
      // picture alone, c2's sound would land on s1's tail.
      {"a sound that ends later",
       {linked(clipOn("c1", "V1", 0, 48, 50, "long"), "l1"),
        linked(clipOn("c2", "V1", 60, 24, 200, "long"), "l2"),
        linked(clipOn("s1", "A1", 0, 60, 50, "long"), "l1"),
        linked(clipOn("s2", "A1", 60, 24, 200, "long"), "l2")},
       R"({"clip": "c2", "index": 0})",
       {{"c1", 24}, {"c2", 0}, {"s1", 24}, {"s2", 0}}},
      // s1 starts 5 frames before c1: parked by the picture alone it would
      // land on s9, the last clip of A1.
      {"a sound that starts earlier",
       {linked(clipOn("c1", "V1", 30, 48, 50, "long"), "l1"),
        linked(clipOn("c2", "V1", 78, 48, 200, "long"), "l2"),
        linked(clipOn("s1", "A1", 25, 53, 45, "long"), "l1"),
        linked(clipOn("s2", "A1", 80, 40, 202, "long"), "l2"),
        clipOn("s9", "A1", 150, 50, 0, "long")},
       R"({"clip": "c2", "index": 0})",
       {{"c1", 78}, {"c2", 30}, {"s1", 73}, {"s2", 32}, {"s9", 150}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = timelineOf({trackOf("V1"), trackOf("A1")}, c.clips);
    auto lowered = lowerOn(t, "clip.reorder", c.args);
    ASSERT_TRUE(lowered) << lowered.error().message();
    auto applied = engine::Apply(clipSources(), t, *lowered);
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(startsOf(applied.timeline()), c.starts);
    // The starts alone would not show a clip that was partly cleared. A cut at its end shows in
    // len, one at its head in in as well, and a clip that was cleared altogether is no longer
    // found.
    for (const engine::Clip& was : c.clips) {
      const engine::Clip* now = engine::clip(applied.timeline(), was.id);
      ASSERT_NE(now, nullptr) << was.id;
      EXPECT_EQ(now->len, was.len) << was.id;
      EXPECT_EQ(now->in, was.in) << was.id;
    }
  }
}

}  // namespace
}  // namespace tulvo::registry
