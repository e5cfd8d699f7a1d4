/*
 * Takes JSON calls through the whole path an op serves: arguments are validated, lowered to engine
 * commands, then applied to an example cut. One test sweeps all registered ops with their own
 * examples, and the others pin the timeline ops down to the exact command JSON, the resulting
 * clips or the refusal text. Validation comes before lowering, and both work on the same argument
 * object. Sources and cuts are built anew in the tests that use them, so no edit carries over from
 * one test to another.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "internal/engine/edit/apply.h"
#include "internal/engine/model/layout_test.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/fixture_test.h"
#include "internal/engine/registry/registry.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using testing::exampleCut;
using testing::exampleSources;

// The value with every number turned into a floating-point one, as a
// decoder that reads all JSON numbers as doubles gives a call.
json asDoubles(json v) {
  // Integers, unsigned numbers and floats all count as numbers here, so 24 becomes 24.0. Strings,
  // booleans and null pass through unchanged.
  if (v.is_number()) return v.get<double>();
  if (v.is_structured())
    for (auto& e : v) e = asDoubles(e);
  // The argument was taken by value, so the rewriting happens in a copy and the caller's JSON
  // keeps its integers.
  return v;
}

// One line of JSON per command, in order. Comparing two such texts therefore compares the number
// and order of the commands as well as their fields.
std::string commandsText(const std::vector<engine::Op>& ops) {
  std::string out;
  for (const auto& o : ops) out += jsonform::toJSON(o) + "\n";
  return out;
}

// Every example of every op validates, and every edit op's examples lower
// to commands the engine applies to the example cut, the same whether the
// call's whole numbers arrive as integers or as doubles.
TEST(Examples, ValidateLowerAndApply) {
  const auto sources = exampleSources();
  auto cut = exampleCut();
  // The angle example cuts c3 to camera B, so c3 is a multicam clip here.
  engine::clip(cut, "c3")->angles = {{"Rocket", 0, "A"}, {"camB", 0, "B"}};
  // The text ops are tried on this second cut. It gets the same two angles on c3, so that clip is
  // multicam in both cuts.
  auto titled = testing::titledCut();
  engine::clip(titled, "c3")->angles = engine::clip(cut, "c3")->angles;
  // A tracked path fits only the footage it was tracked on, which this cut
  // does not show (tracking_ops_test applies them where they fit).
  const std::map<std::string, std::string> refusedHere{
      {"track.apply",
       "the path covers source frames 0–0, but shoot on V2 shows frames 156–175 of shoot here: "
       "track the plate's frames that lie under this clip, or pick the plate the path was "
       "tracked on"},
      {"track.stabilize",
       "the path covers source frames 0–0, but shoot on V2 shows frames 100–236 of shoot here: "
       "track the frames this clip shows, or pass plate=<the clip whose footage was tracked>"},
  };
  for (const auto& op : All()) {
    // A const reference, and the result of an apply is never written back, so each example starts
    // from the same cut and cannot depend on one that ran before it.
    const auto& on = op->Domain == "text" ? titled : cut;
    for (const auto& ex : op->Examples) {
      SCOPED_TRACE(op->Name + ": " + ex.Says);
      Args args = ex.Args;
      // Validate and the later Lower share this local copy, so anything validation changes in it
      // reaches the lowering, while the registered example stays as it was.
      auto bad = op->Validate(args);
      // A set result is the error, an empty one means valid. As a fatal assertion it ends the
      // whole sweep at the first bad example; the trace above names which one.
      ASSERT_FALSE(bad) << bad->text();
      Args doubles = asDoubles(ex.Args);
      bad = op->Validate(doubles);
      ASSERT_FALSE(bad) << "as doubles: " << bad->text();
      auto lowered = op->Lower(on, sources, args);
      // Ops marked Call are run rather than applied to a cut. Their examples must still validate,
      // but lowering them has to fail with this message, and there is nothing left to apply.
      if (op->Call) {
        ASSERT_FALSE(lowered);
        EXPECT_EQ(lowered.error().message(), op->Name + " is not an edit of the timeline");
        continue;
      }
      ASSERT_TRUE(lowered) << lowered.error().message();
      ASSERT_FALSE(lowered->empty());
      // An op may lower to several commands, so only one of them has to be the engine command it
      // declares.
      EXPECT_TRUE(std::any_of(lowered->begin(), lowered->end(),
                              [&](const engine::Op& c) { return c.op == op->Engine; }))
          << "none is " << op->Engine;
      // A length of 24 and one of 24.0 must give the same command text, so a lowering that lets
      // the number's JSON type show through fails here.
      auto fromDoubles = op->Lower(on, sources, doubles);
      ASSERT_TRUE(fromDoubles) << "as doubles: " << fromDoubles.error().message();
      EXPECT_EQ(commandsText(*fromDoubles), commandsText(*lowered));
      auto applied = engine::Apply(sources, on, *lowered);
      // Looked up by op name, so a listed op must be refused with exactly this text for each of
      // its examples. If the engine starts to accept one, the test fails and the entry has to go.
      if (auto it = refusedHere.find(op->Name); it != refusedHere.end()) {
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error().Msg, it->second);
        continue;
      }
      EXPECT_TRUE(applied) << applied.error().message();
    }
  }
}

TEST(TimelineOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& o : timelineOps()) names.push_back(o.Name);
  // ElementsAre checks order and count too, so an op that is added, removed or moved in
  // timelineOps needs the same change here.
  EXPECT_THAT(names, ::testing::ElementsAre(
                         "timeline.insert", "timeline.tighten", "timeline.overwrite",
                         "timeline.lift", "timeline.extract", "timeline.split", "timeline.paste",
                         "timeline.multicam", "timeline.track_add", "timeline.track_remove",
                         "timeline.track_lock", "timeline.track_hide", "timeline.marker_add",
                         "timeline.marker_set", "timeline.marker_remove", "timeline.format",
                         "timeline.rename", "timeline.reframe", "timeline.new", "timeline.compound",
                         "timeline.decompose", "timeline.undo", "timeline.redo"));
  const auto& reframe = *ByName("timeline.reframe");
  EXPECT_TRUE(reframe.Asks);
  EXPECT_EQ(reframe.Permission, "outside");
  EXPECT_THAT(reframe.Reads, ::testing::ElementsAre("timeline"));
  EXPECT_TRUE(ByName("timeline.new")->Reads.empty());
  EXPECT_EQ(ByName("timeline.multicam")->Interchange.at("aaf"), "ours only (OTIO metadata)");
  EXPECT_EQ(ByName("timeline.marker_add")->Interchange.at("edl"), "yes (LOC)");
}

// Validate then lower one call of a timeline op; the commands or the error.
Lowered run(const std::string& name, const char* args, const engine::Timeline& t = exampleCut()) {
  const auto& op = *ByName(name);
  // Malformed JSON throws from parse and fails the test, so it cannot be mistaken for an op's
  // refusal.
  Args a = json::parse(args);
  // A validation error is returned in the same form as a lowering error, so callers check one
  // result and its message whichever step refused.
  if (auto e = op.Validate(a)) return e->error();
  return op.Lower(t, exampleSources(), a);
}

// For calls that must lower to exactly one command; refusals are tested through run instead.
engine::Op one(const std::string& name, const char* args) {
  auto l = run(name, args);
  if (!l) {
    // ASSERT macros can only be used in functions returning void, so the failure is recorded by
    // hand and an empty command returned. The caller then goes on and its own comparison fails
    // too.
    ADD_FAILURE() << name << ": " << l.error().message();
    return {};
  }
  EXPECT_EQ(l->size(), 1u);
  return l->front();
}

TEST(TimelineOps, InsertFillsDefaultsAndFalseLeavesASideOut) {
  engine::Op c = one("timeline.insert", R"({"src": "beach_02", "len": 24, "at": 0})");
  // The call named no tracks, so V1 and A1 were filled in. A command's at of 0 is left out of its
  // JSON, which is why the frame does not show.
  EXPECT_EQ(jsonform::toJSON(c), R"({"op":"insert","src":"beach_02","len":24,"v":"V1","a":"A1"})");

  // False for a side means leave that side out, and travels to the engine as the track name "-".
  c = one("timeline.insert", R"({"src": "beach_02", "len": 24, "at": 10, "v": false, "in": 5})");
  EXPECT_EQ(c.v, "-");
  auto t = engine::Apply(exampleSources(), exampleCut(), {c});
  ASSERT_TRUE(t) << t.error().message();
  // Sound only: the new clip is on A1 and nothing new is on a picture track.
  int added = 0;
  // This counts clips of the source over the whole resulting cut, so a total of 1 shows that the
  // sound clip came without a picture twin.
  for (const auto& clip : t.timeline().clips)
    if (clip.src == "beach_02") {
      ++added;
      EXPECT_EQ(clip.track, "A1");
      EXPECT_EQ(clip.in, 5);
    }
  EXPECT_EQ(added, 1);

  // Insert accepts false for v, but multicam takes only text there, so the same value is refused
  // by name and type.
  auto refused =
      run("timeline.multicam",
          R"({"angles": [{"src": "camA", "offset": 0}], "len": 4, "at": 0, "v": false})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "timeline.multicam.v is text, not false");
}

TEST(TimelineOps, TrackSwitchesDefaultToOn) {
  struct Case {
    const char* op;
    const char* args;
    const char* want;
  };
  // Without "on" the switch is true, and an explicit false is written out as "lock":false instead
  // of being dropped, so unlocking differs from not mentioning the lock. Hiding is sent as
  // "off":true. The blank name shows that lowering does not trim text.
  for (const Case& c : {
           Case{"timeline.track_lock", R"({"track": "A2"})",
                R"({"op":"track_set","track":"A2","lock":true})"},
           Case{"timeline.track_lock", R"({"track": "A2", "on": false})",
                R"({"op":"track_set","track":"A2","lock":false})"},
           Case{"timeline.track_hide", R"({"track": "V2"})",
                R"({"op":"track_set","track":"V2","off":true})"},
           Case{"timeline.rename", R"({"name": "   "})", R"({"op":"timeline_set","name":"   "})"},
           Case{"timeline.extract", R"({"from": 1, "to": 9, "tracks": ["V1"]})",
                R"({"op":"extract","from":1,"to":9,"tracks":["V1"]})"},
           Case{"timeline.marker_add", R"({"at": 3, "name": "A", "len": 4, "agent": false})",
                R"({"op":"marker","len":4,"at":3,"name":"A","agent":false})"},
       })
    EXPECT_EQ(jsonform::toJSON(one(c.op, c.args)), c.want) << c.op << " " << c.args;
}

TEST(TimelineOps, PasteAndMulticamReadTheirRecords) {
  // The unknown key "zz" in an item is passed over, not refused.
  engine::Op p = one(
      "timeline.paste",
      R"({"items": [{"track": "V2", "src": "beach_01", "at": 0, "in": 3, "len": 24, "zz": 1}], "at": 120})");
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].track, "V2");
  EXPECT_EQ(p.items[0].in, 3);
  engine::Op m = one(
      "timeline.multicam",
      R"({"angles": [{"src": "camA", "offset": 0}, {"src": "camB", "offset": 12, "name": "B"}], "len": 10, "at": 0})");
  EXPECT_EQ(m.angles.at(1), (engine::Angle{"camB", 12, "B"}));
  EXPECT_EQ(m.v, "V1");
}

// Each call's exact command, then that command applied to the example cut:
// the track it lays on afterwards, or the command's refusal.
TEST(TimelineOps, PasteAndMulticamLowerAndApply) {
  struct Case {
    const char* op;
    const char* args;
    const char* want;
    const char* track;
    const char* layout;   // of that track, when the engine takes it
    const char* refused;  // "" when the engine takes it
  };
  // A layout reads id[start,end)@in, in frames. The pasted item has at 0, len 24 and in 5, so
  // pasting at 100 gives c103[100,124)@5, and c7 loses its first 4 frames, 120 to 124. For the
  // multicam, in 100 plus the first angle's offset 12 gives @112. Item times count from the
  // paste's at, so -10 pasted at 0 would start before the timeline.
  const Case cases[] = {
      // c7 (120–168 on V3) is cut and its head taken; the copy is c103.
      {"timeline.paste",
       R"({"items": [{"id": "c7", "track": "V3", "src": "beach_02", "at": 0, "in": 5, "len": 24, "fade_in": 3}], "at": 100})",
       R"({"op":"paste","at":100,"items":[{"id":"c7","track":"V3","src":"beach_02","at":0,"in":5,"len":24,"fade_in":3}]})",
       "V3", "c9[0,100)@500 c103[100,124)@5 c102[124,168)@604", ""},
      {"timeline.paste",
       R"({"items": [{"track": "V4", "src": "beach_02", "at": -10, "len": 24}], "at": 0})",
       R"({"op":"paste","items":[{"id":"","track":"V4","src":"beach_02","at":-10,"in":0,"len":24}]})",
       "", "", "a pasted clip would start before the timeline"},
      {"timeline.multicam",
       R"({"angles": [{"src": "camA", "offset": 12}, {"src": "camB", "offset": -8}], "in": 100, "len": 48, "at": 500})",
       R"({"op":"multicam","in":100,"len":48,"at":500,"v":"V1","a":"A1","angles":[{"src":"camA","offset":12},{"src":"camB","offset":-8}]})",
       "V1", "c1[0,200)@0 c11[200,248)@300 c12[248,320)@400 c102[500,548)@112", ""},
      {"timeline.multicam", R"({"angles": [{"src": "camA", "offset": 0}], "len": 48, "at": 0})",
       R"({"op":"multicam","len":48,"v":"V1","a":"A1","angles":[{"src":"camA","offset":0}]})", "",
       "", "multicam needs two angles or more: {src, offset}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    auto lowered = run(c.op, c.args);
    ASSERT_TRUE(lowered) << lowered.error().message();
    // The single trailing newline also proves that there is just one command.
    EXPECT_EQ(commandsText(*lowered), std::string(c.want) + "\n");
    auto applied = engine::Apply(exampleSources(), exampleCut(), *lowered);
    if (*c.refused != '\0') {
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error().Msg, c.refused);
      continue;
    }
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(engine::testing::layout(applied.timeline(), c.track), c.layout);
  }
  // The multicam's picture and its sound both carry the two angles.
  auto lowered = run("timeline.multicam", cases[2].args);
  // Index 2 is the multicam row the engine accepts, so reordering the table would pick another
  // call.
  ASSERT_TRUE(lowered);
  auto applied = engine::Apply(exampleSources(), exampleCut(), *lowered);
  ASSERT_TRUE(applied);
  // The layout above shows c102 as the picture on V1; c103 is the sound clip made with it.
  for (const char* id : {"c102", "c103"})
    EXPECT_EQ(engine::clip(applied.timeline(), id)->angles.size(), 2u) << id;
}

TEST(TimelineOps, MarkerSetSendsOnlyWhatChanges) {
  struct Case {
    const char* args;
    const char* want;
  };
  // Moving to frame 0 is sent as -1, which keeps it apart from a call that gives no at and so has
  // none in its command. A null at counts as not given.
  for (const Case& c : {
           Case{R"({"marker": "m2", "at": 0})", R"({"op":"marker_set","at":-1,"marker":"m2"})"},
           Case{R"({"marker": "m2", "at": 390})", R"({"op":"marker_set","at":390,"marker":"m2"})"},
           Case{R"({"marker": "m2", "name": "Hit"})",
                R"({"op":"marker_set","marker":"m2","name":"Hit"})"},
           Case{R"({"marker": "m2", "agent": false})",
                R"({"op":"marker_set","marker":"m2","agent":false})"},
           Case{R"({"marker": "m2", "at": null, "color": "red", "note": "n"})",
                R"({"op":"marker_set","marker":"m2","note":"n","color":"red"})"},
       }) {
    engine::Op got = one("timeline.marker_set", c.args);
    EXPECT_EQ(jsonform::toJSON(got), c.want) << c.args;
  }
  // An agent flag that was not given stays unset rather than false, since false is itself a change
  // a call can ask for.
  EXPECT_FALSE(one("timeline.marker_set", R"({"marker": "m2"})").agent.has_value());
}

TEST(TimelineOps, FormatSizesFromTheAspectAndLetsGivenSidesWin) {
  struct Case {
    const char* args;
    const char* want;
  };
  // For 2.39:1, 1920 / 2.39 is about 803.3 and comes out as the even 804. For 4:5 at 4k, 2160 × 5
  // / 4 is 2700. A given side replaces the derived one without rescaling the other, so 9:16 with
  // width 1000 keeps height 1920. Without an aspect, given sides pass as they are, even the odd
  // 2049.
  for (const Case& c : {
           Case{R"({"aspect": "2.39:1"})", R"({"op":"timeline_set","width":1920,"height":804})"},
           Case{R"({"aspect": "9:16", "width": 1000})",
                R"({"op":"timeline_set","width":1000,"height":1920})"},
           Case{R"({"aspect": "4:5", "size": "4k"})",
                R"({"op":"timeline_set","width":2160,"height":2700})"},
           Case{R"({"fps": 25})", R"({"op":"timeline_set","fps":25})"},
           Case{R"({"fps": 23.976, "height": 858})",
                R"({"op":"timeline_set","height":858,"fps":23.976})"},
           Case{R"({})", R"({"op":"timeline_set"})"},
           Case{R"({"width": 2049, "height": 858})",
                R"({"op":"timeline_set","width":2049,"height":858})"},
       })
    EXPECT_EQ(jsonform::toJSON(one("timeline.format", c.args)), c.want) << c.args;

  // Refused without reaching the engine, as run never applies anything.
  auto refused = run("timeline.format", R"({"fps": 300})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "timeline.format.fps is 1 to 240, not 300");
}

TEST(TimelineOps, EngineRefusalsComeBackFromTheApply) {
  // Lowering does not check that a clip lies under the frame, so the split must succeed here and
  // fail only when applied.
  auto split = run("timeline.split", R"({"at": 900})");
  ASSERT_TRUE(split);
  auto t = engine::Apply(exampleSources(), exampleCut(), *split);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().Msg, "no clip under frame 900 to cut");

  // The end frame is not part of the range, so 50 to 50 holds no frames. This too lowers cleanly
  // and is turned down by the apply.
  auto lift = run("timeline.lift", R"({"from": 50, "to": 50})");
  ASSERT_TRUE(lift);
  t = engine::Apply(exampleSources(), exampleCut(), *lift);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().Msg, "the range 50–50 is empty");
}

}  // namespace
}  // namespace tulvo::registry
