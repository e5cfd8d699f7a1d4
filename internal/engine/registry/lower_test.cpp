/*
 * Follows lowering from defaults through paths and decoding to the finished commands, then the
 * look-up from a command back to its ops. Small ops made in place isolate one rule each, while the
 * walk over the whole registry holds every edit op and its examples to the commands the engine
 * lists. The look-up test adds ops to the shared registry and has to take them out again.
 */
#include "internal/engine/registry/lower.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "internal/engine/edit/commands.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/fixture_test.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/validate.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// Lowers against the example cut without validating first, so a test can reach decoding with
// arguments that validation might refuse.
Lowered lower(const OpDef& op, const char* args) {
  return op.Lower(testing::exampleCut(), testing::exampleSources(), json::parse(args));
}

// An absent "in" and a null one must both become the whole number 0, while a given 7 stays.
TEST(Lower, DefaultsFillACopyAndKeepTheirKind) {
  const auto& insert = *ByName("timeline.insert");
  for (const char* args :
       {R"({"src": "s", "len": 4, "at": 2})", R"({"src": "s", "len": 4, "at": 2, "in": null})"}) {
    Args given = json::parse(args);
    Args full = withDefaults(insert.params(), given);
    ASSERT_TRUE(full["in"].is_number_integer()) << args;
    EXPECT_EQ(full["in"], 0);
    EXPECT_EQ(full["v"], "V1");
    // A missing key and a null one both count as untouched here, since the two inputs start out
    // differently.
    EXPECT_EQ(given.count("in") ? given["in"] : json(), json()) << "the caller's map is left alone";
    EXPECT_FALSE(given.contains("v"));
  }
  Args given = json::parse(R"({"in": 7, "v": "V2"})");
  Args full = withDefaults(insert.params(), given);
  EXPECT_EQ(full["in"], 7);
  EXPECT_EQ(full["v"], "V2");
}

// A build reads a defaulted whole number as the number it is.
TEST(Lower, BuildsReadDefaultedWholeNumbers) {
  // The call gives no arguments at all, so a delta of 12 can only come from the default filled in
  // before the build function runs.
  OpDef op =
      edit("fixture.n", "n", "trim",
           {MakeParam("delta", "int", "By").WithDefault(12), MakeParam("clip", "clip", "C")});
  op.lower([](const engine::Timeline&, const engine::Sources&, const Args& a) -> Lowered {
    engine::Op o;
    o.op = "trim";
    o.delta = static_cast<int64_t>(numOf(arg(a, "delta")));
    return std::vector<engine::Op>{o};
  });
  auto l = lower(op, "{}");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->at(0).delta, 12);
}

// Each param takes a different route: clip lands under its own name, speed inside anim, why
// nowhere, and amount inside the effect that the fixed fields make.
TEST(Lower, PlacesArgumentsAtTheirPaths) {
  OpDef op = edit("fixture.paths", "paths", "set",
                  {pClip, MakeParam("speed", "list", "Keys").Of("object").To("anim.speed"),
                   MakeParam("why", "string", "Not sent").To("-"),
                   MakeParam("size", "number", "Kept").WithDefault(4).To("size"),
                   MakeParam("amount", "number", "Into the fixed effect").To("effect.amount")});
  // Index 3 is size, after clip, speed and why; moving a param means changing this number.
  op.Params->at(3).Kept = true;
  op.fixed({{"effect", json{{"kind", "chroma_key"}, {"amount", 0.1}}}, {"opacity", 0.5}});
  // Taken after the fixed fields are set, to show later that lowering leaves the definition as it
  // was.
  const auto before = op.Fixed;

  auto l = lower(
      op,
      R"({"clip": "c1", "speed": [{"f": 0, "v": 2}], "why": "x", "amount": 0.8, "opacity": 1})");
  ASSERT_TRUE(l) << l.error().message();
  const engine::Op& c = l->at(0);
  EXPECT_EQ(c.clip, "c1");
  EXPECT_THAT(c.anim.at("speed"), ElementsAre(engine::Key{0, 2, ""}));
  EXPECT_FALSE(c.size.has_value());  // a Kept default is not filled in
  EXPECT_EQ(c.effect->kind, "chroma_key");
  EXPECT_EQ(c.effect->amount, 0.8);
  EXPECT_EQ(c.opacity, 0.5);  // opacity is no param: the fixed value stays
  EXPECT_EQ(op.Fixed, before);

  // A second call without amount gets the fixed value, not the last call's.
  auto again = lower(op, R"({"clip": "c1"})");
  // The first call wrote 0.8 over the fixed amount. Getting 0.1 back shows that this went into a
  // copy.
  ASSERT_TRUE(again);
  EXPECT_EQ(again->at(0).effect->amount, 0.1);
  EXPECT_EQ(
      jsonform::toJSON(again->at(0)),
      R"({"op":"set","clip":"c1","opacity":0.5,"effect":{"kind":"chroma_key","amount":0.1}})");
}

TEST(Lower, RefusesServiceOpsAndUndecodableCommands) {
  // A service op is turned down before its arguments are looked at, so an empty object is enough.
  auto l = lower(*ByName("timeline.undo"), "{}");
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().message(), "timeline.undo is not an edit of the timeline");
  EXPECT_EQ(errs::HintOf(l.error()),
            "call it from Python (tulvo.ops.timeline.undo) or the tool that does it");

  // The "any" type says nothing about the value, so the refusal comes from decoding: len must be a
  // whole number, which rules out 2.5 as well as text. The message starts with the command's name,
  // not the op's.
  OpDef op = edit("fixture.bad", "bad", "insert", {MakeParam("len", "any", "Anything")});
  for (const char* args : {R"({"len": "ten"})", R"({"len": 2.5})"}) {
    auto bad = lower(op, args);
    ASSERT_FALSE(bad) << args;
    EXPECT_THAT(bad.error().message(), ::testing::StartsWith("insert: ")) << args;
    EXPECT_THAT(bad.error().message(), ::testing::HasSubstr("len")) << args;
  }
}

// Every edit op names a command the engine lists, and its examples lower
// to listed commands only; an op without an example would go unchecked.
TEST(Lower, EditOpsMakeOnlyListedCommands) {
  std::set<std::string> listed;
  for (const engine::OpDoc& c : engine::Ops()) listed.insert(c.Name);
  auto cut = testing::exampleCut();
  // The angle example cuts c3 to camera B, so c3 is a multicam clip here.
  engine::clip(cut, "c3")->angles = {{"Rocket", 0, "A"}, {"camB", 0, "B"}};
  for (const auto& op : All()) {
    // Service ops make no command, and Lower refuses them.
    if (op->Call) continue;
    SCOPED_TRACE(op->Name);
    EXPECT_TRUE(listed.contains(op->Engine)) << "names the command " << op->Engine;
    EXPECT_FALSE(op->Examples.empty());
    for (const auto& ex : op->Examples) {
      Args args = ex.Args;
      // Validate returns an error when it refuses, so a false result is the pass.
      ASSERT_FALSE(op->Validate(args)) << ex.Says;
      auto lowered = op->Lower(cut, testing::exampleSources(), args);
      ASSERT_TRUE(lowered) << ex.Says << ": " << lowered.error().message();
      // One call can make several commands, so each is checked by itself and not only the command
      // the op names.
      for (const engine::Op& c : *lowered)
        EXPECT_TRUE(listed.contains(c.op)) << ex.Says << " makes the command " << c.op;
    }
  }
}

TEST(SetPath, MakesAndReplacesObjectsOnTheWay) {
  json o = json::object();
  setPath(o, "a", 1);
  setPath(o, "b.c.d", 2);
  setPath(o, "a.x", 3);  // a was a number: it becomes an object
  setPath(o, "b.c.e", 4);
  // The dump lists keys in sorted order, so the order of the calls shows only in what replaced
  // what.
  EXPECT_EQ(o.dump(), R"({"a":{"x":3},"b":{"c":{"d":2,"e":4}}})");
}

// Runs over the whole registry, so a new op that writes one of these fields is covered without a
// change here.
TEST(LowersTo, AddressFieldsNeverCount) {
  for (const auto& op : All())
    for (const char* f : {"op", "reason", "clip", "clips", "track", "tracks"})
      EXPECT_FALSE(op->lowersTo(f)) << op->Name << " " << f;
  const auto& lock = *ByName("timeline.track_lock");
  EXPECT_TRUE(lock.lowersTo("lock"));
  // What counts is the field a value lands in, not the name of the param that carries it.
  EXPECT_FALSE(lock.lowersTo("on"));
  OpDef fixedOnly = edit("fixture.f", "f", "set", {});
  fixedOnly.fixed({{"effect.kind", "blur"}});
  EXPECT_TRUE(fixedOnly.lowersTo("effect"));
  // Only the first part of a dotted path counts, so "effect.kind" answers to effect alone.
  EXPECT_FALSE(fixedOnly.lowersTo("kind"));
}

TEST(OpsOfCommand, NamesOpsOrTheirDomain) {
  // The destructor also runs when an ASSERT leaves the test early. Ops left behind would fail the
  // walk over all edit ops, since the engine lists no fixture_cmd.
  struct Guard {
    ~Guard() { Unregister("plugin:op:cmd"); }
  } guard;
  for (auto n : {"fixture.d", "fixture.a", "fixture.c", "fixture.b", "other.one"}) {
    OpDef o = edit(n, "x", "fixture_cmd",
                   {MakeParam(std::string(n) == "fixture.c" ? "gain" : "x", "number", "")});
    // All five ops share this plug-in name, which lets the guard remove them with one call.
    o.Plugin = "plugin:op:cmd";
    ASSERT_TRUE(Register(o));
  }
  // Four fixture ops pass the per-domain limit and fold into one entry, while the single op of the
  // other domain keeps its name.
  EXPECT_THAT(OpsOfCommand("fixture_cmd", {}), ElementsAre("fixture.*", "other.one"));
  // The clip is an address field and is ignored; gain is a param of fixture.c only, so that op is
  // named alone.
  EXPECT_THAT(OpsOfCommand("fixture_cmd", {"clip", "gain"}), ElementsAre("fixture.c"));
  // The command filters first, so a known field can't bring in ops of another command.
  EXPECT_THAT(OpsOfCommand("no_such_command", {"gain"}), ElementsAre());
  auto e = UnknownOp("fixture_cmd", {});
  EXPECT_EQ(e.Hint,
            "The ops that do its job: fixture.*, other.one; inspect what=ops q=<what to "
            "change> finds the one");
}

// An unknown key is skipped without error, whereas a value of the wrong type fails the decode.
TEST(Decode, ReadsEngineRecordsAndSaysWhatFailed) {
  engine::Mask m;
  EXPECT_TRUE(decode(json::parse(R"({"shape": "rect", "w": 0.5, "unknown": 1})"), m));
  EXPECT_EQ(m.shape, "rect");
  EXPECT_EQ(m.w, 0.5);
  std::vector<engine::Key> keys;
  auto st = decode(json::parse(R"([{"f": 1, "v": 1}, {"f": "x"}])"), keys);
  ASSERT_FALSE(st);
  // The failed second key still has its place in the list; the size is asserted before indexing.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].f, 1);  // what was read stays
}

}  // namespace
}  // namespace tulvo::registry
