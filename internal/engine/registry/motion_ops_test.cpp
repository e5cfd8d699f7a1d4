/*
 * Checks the motion ops at three depths: the definitions as registered, the command an edit lowers
 * to, and the timeline after that command is applied. checkGolden, lowerCall and applyCall from
 * the fixture take an op name and JSON arguments and work on the example cut, whose clip c14 is
 * the motion clip that the motion.set cases change. A last group calls motionOf directly, to see
 * what it does with arguments that validation would not let through. Expected commands are written
 * out as JSON, so a new default that gets stored would show up as a changed golden.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/motion_ops.h"
#include "internal/engine/registry/picture_fixture_test.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/search.h"

namespace tulvo::registry {
namespace {

using testing::applyCall;
using testing::checkGolden;
using ::testing::ElementsAre;
using testing::exampleCut;
using testing::lowerCall;

// Both dereferences are unchecked, so the id has to name a clip that has a motion. The result
// refers into t and is good only as long as that timeline is.
const engine::Motion& motionOn(const engine::Timeline& t, const char* id) {
  return *engine::clip(t, id)->motion;
}

TEST(MotionOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names, asks, undo;
  for (const auto& o : motionOps()) {
    names.push_back(o.Name);
    if (o.Asks) asks.push_back(o.Name);
    if (o.Undo) undo.push_back(o.Name);
    // Every motion op is exactly one of the two: a call to the service, or an edit that can be
    // undone.
    EXPECT_EQ(o.Call, !o.Undo) << o.Name;
  }
  EXPECT_THAT(names, ElementsAre("motion.add", "motion.set", "motion.create", "motion.edit_source",
                                 "motion.source", "motion.templates", "motion.frames",
                                 "motion.check", "motion.render", "motion.export"));
  EXPECT_THAT(asks, ElementsAre("motion.export"));
  EXPECT_THAT(undo, ElementsAre("motion.add", "motion.set"));
  // The definition only says "ours"; this is the wording that callers get from it.
  EXPECT_EQ(ByName("motion.add")->Interchange.at("aaf"), "ours only (OTIO metadata)");
  EXPECT_FALSE(ByName("motion.templates")->Params);
  // The three that share the composition's settings end with them alike.
  for (const char* name : {"motion.add", "motion.set", "motion.create"}) {
    auto params = ByName(name)->paramNames();
    // Guards the next lines: with fewer than six params, end() - 6 would point before the start of
    // the vector.
    ASSERT_GE(params.size(), 6u);
    EXPECT_THAT(std::vector<std::string>(params.end() - 6, params.end()),
                ElementsAre("params", "keys", "seed", "size", "inputs", "aspect"))
        << name;
  }
  // "timeline" comes first, then the engine's aspects in their own order.
  EXPECT_THAT(ByName("motion.set")->param("aspect")->Enum,
              ElementsAre("timeline", "16:9", "9:16", "1:1", "4:3", "4:5", "2.39:1", "2:1"));
}

TEST(MotionOps, LowerToTheEngineCommands) {
  // Each case gives the op, its arguments, the command it lowers to and the engine's error, empty
  // where the engine accepts it. Cases with an error still list a command, because the lowering
  // passes such values on unchanged: a bad composition name, a sound track or an unknown clip is
  // for the engine to refuse. The second case also shows that an input with an empty value is
  // dropped while an opacity of 0 is kept.
  checkGolden(
      exampleCut(),
      {
          {"motion.add",
           R"({"name": "lower-third", "at": 480, "len": 96, "params": {"name": "Maya Lind", "role": "Director"}})",
           R"({"op":"motion_clip","len":96,"at":480,"motion":{"name":"lower-third","params":{"name":"Maya Lind","role":"Director"}}})",
           ""},
          {"motion.add",
           R"({"name": "badge", "at": 480, "len": 48, "track": "V3", "opacity": 0, "blend": "screen", "fade_in": 6, "fade_out": 12, "seed": 7, "size": "4k", "aspect": "9:16", "inputs": {"photo": "media:beach_02", "host": "c12", "none": ""}, "keys": {"spin": [{"f": 0, "v": 0}, {"f": 47, "v": 360}]}})",
           R"({"op":"motion_clip","len":48,"at":480,"track":"V3","fade_in":6,"fade_out":12,"opacity":0,"blend":"screen","motion":{"name":"badge","keys":{"spin":[{"f":0,"v":0},{"f":47,"v":360}]},"seed":7,"size":"4k","inputs":{"host":"c12","photo":"media:beach_02"},"aspect":"9:16"}})",
           ""},
          // The defaults are stored as none.
          {"motion.add",
           R"({"name": "badge", "at": 480, "len": 48, "size": "1080p", "aspect": "timeline"})",
           R"({"op":"motion_clip","len":48,"at":480,"motion":{"name":"badge"}})", ""},
          {"motion.add", R"({"name": "../../etc", "at": 480, "len": 48})",
           R"({"op":"motion_clip","len":48,"at":480,"motion":{"name":"../../etc"}})",
           "a composition's name is letters, digits, spaces, dots, dashes and underscores: "
           "\"../../etc\""},
          {"motion.add", R"({"name": "badge", "at": 480, "len": 48, "track": "A1"})",
           R"({"op":"motion_clip","len":48,"at":480,"track":"A1","motion":{"name":"badge"}})",
           "A1 is not a video track"},
          {"motion.add", R"({"name": "badge", "at": 480, "len": 48, "inputs": {"host": "c2"}})",
           R"({"op":"motion_clip","len":48,"at":480,"motion":{"name":"badge","inputs":{"host":"c2"}}})",
           "the input host is a sound clip"},
          {"motion.set", R"({"clip": "c14", "params": {"name": "Jon Hale"}})",
           R"({"op":"set","clip":"c14","motion":{"name":"lower-third","params":{"name":"Jon Hale","role":"Director"}}})",
           ""},
          {"motion.set", R"({"clip": "c14", "params": {"name": null}})",
           R"({"op":"set","clip":"c14","motion":{"name":"lower-third","params":{"role":"Director"}}})",
           ""},
          {"motion.set", R"({"clip": "c14", "params": {"name": null, "role": null}})",
           R"({"op":"set","clip":"c14","motion":{"name":"lower-third"}})", ""},
          {"motion.set", R"({"clip": "c14", "name": "title-card", "seed": 3, "size": "4k"})",
           R"({"op":"set","clip":"c14","motion":{"name":"title-card","params":{"name":"Maya Lind","role":"Director"},"seed":3,"size":"4k"}})",
           ""},
          {"motion.set", R"({"clip": "c14", "inputs": {"host": "c12"}})",
           R"({"op":"set","clip":"c14","motion":{"name":"lower-third","params":{"name":"Maya Lind","role":"Director"},"inputs":{"host":"c12"}}})",
           ""},
          {"motion.set", R"({"clip": "c14", "inputs": {"host": "c99"}})",
           R"({"op":"set","clip":"c14","motion":{"name":"lower-third","params":{"name":"Maya Lind","role":"Director"},"inputs":{"host":"c99"}}})",
           "the input host names no clip (c99)"},
          // A clip without a motion gets only what the call gave; the
          // engine refuses it.
          {"motion.set", R"({"clip": "c9", "name": "badge"})",
           R"({"op":"set","clip":"c9","motion":{"name":"badge"}})",
           "src beach_01 on V3 is not a motion clip"},
      });
}

TEST(MotionOps, KeysAndInputsReplaceOrClear) {
  // Each step below applies to the timeline the step before it left, so the steps cannot be
  // reordered. glow is keyed here only to show later that a call which does not name it leaves it
  // alone.
  auto t = applyCall(
      exampleCut(), "motion.set",
      R"({"clip": "c14", "keys": {"progress": [{"f": 0, "v": 0}, {"f": 48, "v": 1, "ease": "inout"}], "glow": [{"f": 0, "v": 1}]}, "inputs": {"host": "c12", "photo": "media:beach_01"}})");
  // Has to be an ASSERT: the timeline is read next, and a failed call has none to read.
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(motionOn(t.timeline(), "c14").keys.at("progress").size(), 2u);

  // A new list replaces the old whole; an empty one or null takes it away.
  t = applyCall(t.timeline(), "motion.set",
                R"({"clip": "c14", "keys": {"progress": [{"f": 10, "v": 0.5}]}})");
  ASSERT_TRUE(t) << t.error().message();
  // Refers into the timeline held by t, so it must not be used once t is assigned again below.
  const auto& progress = motionOn(t.timeline(), "c14").keys.at("progress");
  ASSERT_EQ(progress.size(), 1u);
  // Frame 10 belongs to the new list; the old keys at 0 and 48 are gone, not merged with it.
  EXPECT_EQ(progress[0].f, 10);
  // glow was not in the last call, so its keys stay.
  EXPECT_TRUE(motionOn(t.timeline(), "c14").keys.contains("glow"));
  t = applyCall(t.timeline(), "motion.set",
                R"({"clip": "c14", "keys": {"progress": [], "glow": null}})");
  ASSERT_TRUE(t) << t.error().message();
  // progress was cleared with an empty list and glow with null. Both names are erased, which is
  // why the map itself is empty and does not hold empty lists.
  EXPECT_TRUE(motionOn(t.timeline(), "c14").keys.empty());

  // Inputs are replaced whole, so an empty value leaves none at all.
  EXPECT_EQ(motionOn(t.timeline(), "c14").inputs.size(), 2u);
  // Only host is named, and with an empty value. The photo goes as well, because the old inputs
  // are cleared before the new ones are read.
  t = applyCall(t.timeline(), "motion.set", R"({"clip": "c14", "inputs": {"host": ""}})");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_TRUE(motionOn(t.timeline(), "c14").inputs.empty());
  // None of the calls gave params, so they still equal those of a fresh example cut.
  EXPECT_EQ(motionOn(t.timeline(), "c14").params, motionOn(exampleCut(), "c14").params);
}

// These errors come from validation or from the lowering, before any command reaches the engine.
// The missing at, the opacity, the seed and the size are refused on the definition alone; the
// unknown clip and the unknown sources need the timeline and the source table.
TEST(MotionOps, RefusedBeforeTheEngine) {
  struct Case {
    const char* op;
    const char* args;
    const char* error;
  };
  // "media:c12" is refused although c12 is a clip in the cut: the prefix sends the lookup to the
  // sources only.
  for (const Case& c : {
           Case{"motion.set", R"({"clip": "c99", "seed": 1})", "no clip c99"},
           Case{"motion.set", R"({"clip": "c14", "inputs": {"photo": "media:nope"}})",
                "the input photo names no source nope (inspect what=sources lists them)"},
           Case{"motion.add",
                R"({"name": "badge", "at": 0, "len": 10, "inputs": {"photo": "media:c12"}})",
                "the input photo names no source c12 (inspect what=sources lists them)"},
           Case{"motion.add", R"({"name": "badge", "len": 10})",
                "motion.add needs at (Record frame on the timeline, from 0 at its start)"},
           Case{"motion.add", R"({"name": "badge", "at": 0, "len": 10, "opacity": 1.5})",
                "motion.add.opacity is 0 to 1, not 1.5"},
           Case{"motion.set", R"({"clip": "c14", "seed": -1})",
                "motion.set.seed is at least 0, not -1"},
           Case{"motion.set", R"({"clip": "c14", "size": "8k"})",
                "motion.set.size is one of 1080p, 4k, not \"8k\""},
       }) {
    auto got = lowerCall(exampleCut(), c.op, c.args);
    ASSERT_FALSE(got) << c.op << " " << c.args;
    // The whole message is compared, so rewording a param's text also changes the error expected
    // here.
    EXPECT_EQ(got.error().message(), c.error) << c.op << " " << c.args;
  }
  // Kept out of the table because only the prefix comes from motionOf; the rest of the message is
  // the decoder's own.
  auto bad = lowerCall(exampleCut(), "motion.set", R"({"clip": "c14", "keys": {"progress": 3}})");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().message(), ::testing::StartsWith("keys.progress: "));
}

TEST(MotionOf, LeavesTheBaseAndOtherKindsAlone) {
  engine::Motion base;
  base.name = "lower-third";
  base.params = {{"title", "A"}};
  base.inputs = {{"host", "c12"}};
  // Every value is of the wrong kind: a string for an object, a list for an object, and a string
  // for a number. Calling motionOf directly skips validation, so these get as far as its own type
  // checks.
  Args args = nlohmann::json::parse(R"({"params": "x", "inputs": [1], "seed": "4"})");
  auto m = motionOf(base, args);
  ASSERT_TRUE(m) << m.error().message();
  // Compares the whole record, so a wrong kind may neither change a setting nor clear one.
  EXPECT_EQ(*m, base);
  args = nlohmann::json::parse(R"({"params": {"title": "B"}})");
  m = motionOf(base, args);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->params.at("title"), "B");
  // The second call changed title to "B" in its result only, since motionOf works on a copy of the
  // base.
  EXPECT_EQ(base.params.at("title"), "A");
}

TEST(MotionOps, SearchFindsThem) {
  // at(0) throws when nothing is found, so an empty result fails the test instead of reading past
  // the end.
  EXPECT_EQ(SearchOps("motion graphics").at(0)->Name, "motion.create");
  EXPECT_EQ(SearchOps("export with alpha").at(0)->Name, "motion.export");
  // An op's full name also works as a query and has to find that op first.
  EXPECT_EQ(SearchOps("motion.frames").at(0)->Name, "motion.frames");
}

}  // namespace
}  // namespace tulvo::registry
