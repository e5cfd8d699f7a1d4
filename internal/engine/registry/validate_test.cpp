/*
 * Feeds JSON arguments to ops and compares the resulting errors word for word, so a reworded
 * message or a reordered param shows up here. Real ops come out of the registry through ByName; a
 * made-up op carries the kinds of param through one table of cases. Validate can change the
 * arguments it is given, so a test that looks at the changed value keeps its own Args, while
 * simpler ones go through a local helper. The last tests call number formatting, edit distance and
 * name suggestions directly.
 */
#include "internal/engine/registry/validate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/registry/registry.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;

// Parses into a local Args, so a repair that Validate makes in place is lost on return; only the
// error comes back.
std::optional<OpError> validate(const OpDef& op, const char* args) {
  Args a = json::parse(args);
  return op.Validate(a);
}

// The tests below rely on this op staying registered, with src, len and at required and the rest
// optional.
const OpDef& insert() { return *ByName("timeline.insert"); }

TEST(FieldNames, RequiredFirstThenOptionalMarked) {
  // Error hints quote this string as it stands, so a change of order or of the "?" mark changes
  // the hints expected below too.
  EXPECT_EQ(insert().FieldNames(), "src, len, at, in?, v?, a?, media?");
  EXPECT_EQ(ByName("timeline.undo")->FieldNames(), "");
}

TEST(Validate, UnknownAndMissingFields) {
  // The call both misspells a field and lacks the required len; the unknown name is the one
  // reported, which tells the caller more than "needs len" would.
  auto e = validate(insert(), R"({"src": "s1", "lenght": 48, "at": 0})");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (OpError{"timeline.insert", "lenght", R"(timeline.insert has no field "lenght")",
                         "Its fields: src, len, at, in?, v?, a?, media?. Did you mean len?"}));
  // text() joins Msg and Hint with a full stop and a space, so neither part ends in a stop of its
  // own.
  EXPECT_EQ(
      e->text(),
      R"(timeline.insert has no field "lenght". Its fields: src, len, at, in?, v?, a?, media?. Did you mean len?)");

  // null counts as absent.
  e = validate(insert(), R"({"src": null, "len": 48, "at": 0, "op": "timeline.insert"})");
  ASSERT_TRUE(e);
  EXPECT_EQ(
      *e, (OpError{"timeline.insert", "src",
                   "timeline.insert needs src (The source's id, as inspect what=sources gives it)",
                   "Its fields: src, len, at, in?, v?, a?, media?"}));
  // A null optional field passes as left out, and "op" is let through without being a param; its
  // value isn't compared with the op's name.
  EXPECT_FALSE(validate(insert(), R"({"src": "s1", "len": 48, "at": 0, "in": null, "op": "x"})"));

  // Ops without params refuse any field.
  e = validate(*ByName("timeline.undo"), R"({"steps": 2})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Msg, R"(timeline.undo has no field "steps")");
  // With no params the prefix stays with nothing after it, and no suggestion follows.
  EXPECT_EQ(e->Hint, "Its fields: ");

  // Names the caller allows besides the params.
  Args extra = json::parse(R"({"src": "s1", "len": 1, "at": 0, "draft": true})");
  // Without the second argument "draft" would be refused as an unknown field, as "steps" is above.
  EXPECT_FALSE(insert().Validate(extra, {"draft"}));
}

TEST(Validate, FalseForALeftOutTrackBecomesDash) {
  // Validate is called on a named Args here because the repaired value is read back from it
  // afterwards.
  Args a = json::parse(R"({"src": "s1", "len": 4, "at": 0, "v": false})");
  EXPECT_FALSE(insert().Validate(a));
  EXPECT_EQ(a["v"], "-");
  // multicam's track docs say nothing of "-": false stays a wrong kind.
  Args m = json::parse(R"({"angles": [{"src": "a", "offset": 0}], "len": 4, "at": 0, "v": false})");
  // The same false gets two answers, so the repair hangs on the param and not on the name v:
  // insert's becomes "-", this one is refused as not being text.
  auto e = ByName("timeline.multicam")->Validate(m);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Msg, "timeline.multicam.v is text, not false");
}

// One param of each kind; clip and clips are required, so cases give them.
OpDef fixtureOp() {
  // An Enum on a colour param adds words to the #rrggbb form. The plain pColor beside it has none,
  // so the cases expect "none" to pass for none_ok and to fail for color.
  Param noneOk = MakeParam("none_ok", "color", "Or none");
  noneOk.Enum = {"none"};
  // A list's range binds its plain elements at whatever depth: vals refuses 0.25 and grid refuses
  // -1 two levels down. It binds neither the list's length nor fields inside its objects: objs has
  // 5 to 6, yet two objects with x of 1 and 100 pass.
  return edit(
      "fixture.check", "All the kinds", "fixture_cmd",
      {pLen, pClip, pClips, pColor, noneOk, MakeParam("speed", "number", "Speed").Range(-20, 20),
       MakeParam("vals", "list", "Numbers").AtLeast(1),
       MakeParam("objs", "list", "Objects")
           .Of("object")
           .Range(5, 6)
           .WithFields({MakeParam("x", "int", "X").Mandatory()}),
       MakeParam("obj", "object", "A thing").WithFields({MakeParam("y", "bool", "Y").Mandatory()}),
       MakeParam("free", "object", "Free"), MakeParam("name", "string", "Its name"),
       MakeParam("grid", "list", "Rows").Of("list").AtLeast(0),
       MakeParam("odd", "whatever", "Anything"), EnumParam("mode", "Mode", {"a", "b"}),
       MakeParam("flag", "bool", "Flag"),
       MakeParam("n", "int", "Count").Range(1, 3).InUnit("steps")});
}

TEST(CheckValue, EachKindAcceptsAndRefusesWordForWord) {
  OpDef op = fixtureOp();
  struct Case {
    const char* args;
    const char* msg;  // empty: accepted
    // What the error's Field should hold. A faulty list element gives the param's name with its
    // brackets, as grid[][], but a field inside an object gives just its own name, as y for obj.y.
    const char* field = "";
  };
  const Case cases[] = {
      {R"({"len": 12.5})", "fixture.check.len is a whole number (frames), not 12.5", "len"},
      {R"({"len": "12"})", R"(fixture.check.len is a whole number (frames), not "12")", "len"},
      {R"({"len": 0})", "fixture.check.len is at least 1 (frames), not 0", "len"},
      {R"({"len": 12.0})", ""},
      {R"({"speed": 25})", "fixture.check.speed is -20 to 20, not 25", "speed"},
      {R"({"speed": -20})", ""},
      {R"({"speed": 0.5})", ""},
      {R"({"speed": true})", "fixture.check.speed is a number, not true", "speed"},
      {R"({"n": 4})", "fixture.check.n is 1 to 3 (steps), not 4", "n"},
      {R"({"vals": [3, 0.25]})", "fixture.check.vals[] is at least 1, not 0.25", "vals[]"},
      {R"({"vals": 3})", "fixture.check.vals is a list, not 3", "vals"},
      {R"({"objs": [{"x": 1}, {"x": 100}]})", ""},
      {R"({"objs": [{"x": 1}, {"y": 1}]})", R"(fixture.check.objs[] has no field "y")", "y"},
      {R"({"objs": [{"op": "q", "x": 1}]})", ""},
      {R"({"obj": {"y": 1}})", "fixture.check.obj.y is true or false, not 1", "y"},
      {R"({"obj": {}})", "fixture.check.obj needs y (Y)", "y"},
      {R"({"obj": [1]})", "fixture.check.obj is an object, not [1]", "obj"},
      {R"({"free": {"anything": [1, 2]}})", ""},
      {R"({"grid": [[0, 1], [2]]})", ""},
      {R"({"grid": [[0, -1]]})", "fixture.check.grid[][] is at least 0, not -1", "grid[][]"},
      {R"({"clips": []})", "fixture.check.clips is a list of clip ids, not []", "clips"},
      {R"({"clips": ["c1", 2]})", R"(fixture.check.clips is a list of clip ids, not ["c1",2])",
       "clips"},
      {R"({"clips": ["c1"]})", ""},
      {R"({"color": "#A0b1C2"})", ""},
      {R"({"color": "#abc"})", R"(fixture.check.color is a colour as #rrggbb, not "#abc")",
       "color"},
      {R"({"color": "red"})", R"(fixture.check.color is a colour as #rrggbb, not "red")", "color"},
      {R"({"color": "none"})", R"(fixture.check.color is a colour as #rrggbb, not "none")",
       "color"},
      {R"({"none_ok": "none"})", ""},
      {R"({"clip": "   "})", R"(fixture.check.clip is named, not "   ")", "clip"},
      {R"({"clip": 3})", "fixture.check.clip is text, not 3", "clip"},
      {R"({"name": ""})", ""},
      {R"({"name": 1})", "fixture.check.name is text, not 1", "name"},
      {R"({"odd": {"x": [null]}})", ""},
      {R"({"mode": "c"})", R"(fixture.check.mode is one of a, b, not "c")", "mode"},
      {R"({"flag": "yes"})", R"(fixture.check.flag is true or false, not "yes")", "flag"},
  };
  for (const Case& c : cases) {
    Args a = json::parse(c.args);
    // An assignment's right side is evaluated first, so contains is asked before the left
    // a["clips"] can create the key. The other way round, clips would look present and be null.
    a["clips"] = a.contains("clips") ? a["clips"] : json::array({"c0"});
    if (!a.contains("clip")) a["clip"] = "c0";
    auto e = op.Validate(a);
    if (!*c.msg) {
      // The streamed text is built only when the expectation fails, and then e does hold an error
      // to read.
      EXPECT_FALSE(e) << c.args << ": " << e->text();
      continue;
    }
    // Stops the test at a case that was wrongly accepted, since the lines after it read through e.
    ASSERT_TRUE(e) << c.args;
    EXPECT_EQ(e->Msg, c.msg) << c.args;
    EXPECT_EQ(e->Field, c.field) << c.args;
  }
}

TEST(CheckValue, NestedFaultsNameTheirPath) {
  OpDef op = fixtureOp();
  Args a = json::parse(R"({"clip": "c", "clips": ["c"], "objs": [{"x": 1.5}]})");
  auto e = op.Validate(a);
  ASSERT_TRUE(e);
  // Op carries the path down to the object that holds the fault and Field the name inside it; Msg
  // puts the two together as objs[].x.
  EXPECT_EQ(*e, (OpError{"fixture.check.objs[]", "x",
                         "fixture.check.objs[].x is a whole number, not 1.5", "x: X"}));
  // The hint of a plain refusal is the param and its doc.
  a = json::parse(R"({"clip": "c", "clips": ["c"], "len": -1})");
  EXPECT_EQ(op.Validate(a)->Hint, "len: Length");
}

TEST(TrimNum, FourDecimalsWithoutTrailingZeros) {
  struct Case {
    double v;
    const char* want;
  };
  // The first case names its type because bare braces alone give the loop nothing to deduce. -20
  // is printed as -20.0000 and must lose only the zeros after the point; 0.00001 rounds to 0.0000
  // and ends as 0; 0.12345 is rounded up, not cut off.
  for (const Case& c : {Case{1, "1"},
                        {0.5, "0.5"},
                        {-20, "-20"},
                        {0.25, "0.25"},
                        {0.00001, "0"},
                        {16384, "16384"},
                        {0.12345, "0.1235"}})
    EXPECT_EQ(trimNum(c.v), c.want) << c.v;
}

TEST(Nearest, ClosestNamesUpToThree) {
  EXPECT_EQ(lev("kitten", "sitting"), 3u);
  // Two letters are replaced, ö and ß. Counted in UTF-8 bytes, where each of them takes two, the
  // distance would be 4.
  EXPECT_EQ(lev("größe", "grose"), 2u);  // characters, not bytes
  EXPECT_EQ(lev("", "abc"), 3u);
  // len is three edits away from the word but stands whole inside it, as "at" does in "duration"
  // below.
  EXPECT_EQ(nearest("lenght", {"src", "len", "at", "in"}), ". Did you mean len?");
  // Nothing near gives an empty string and a match starts with its own ". ", so the result can be
  // appended to a hint either way.
  EXPECT_EQ(nearest("zzzzzz", {"src", "len"}), "");
  // Equal distances keep the given order; at most three are offered.
  EXPECT_EQ(nearest("ab", {"ax", "ay", "az", "aw"}), ". Did you mean ax or ay or az?");
  // A name holding the word counts as distance 1, before farther names.
  EXPECT_EQ(nearest("opac", {"xpac", "opacity"}), ". Did you mean xpac or opacity?");
  // An alias the op has comes first (its case lowered); "at" is inside the word.
  EXPECT_EQ(nearest("duration", {"src", "len", "at"}), ". Did you mean len or at?");
  // The alias offered depends on the names given: duration led to len above and leads to frames
  // here.
  EXPECT_EQ(nearest("Duration", {"x", "frames"}), ". Did you mean frames?");
}

TEST(UnknownOp, PointsFromACommandToItsOps) {
  auto e = UnknownOp("insert", {});
  EXPECT_EQ(e.Op, "insert");
  // Field stays empty because the fault is in the op's name, not in an argument.
  EXPECT_EQ(e.Field, "");
  EXPECT_EQ(
      e.Msg,
      R"(there is no op "insert": it is an engine command, which only a script sends (tl.apply))");
  EXPECT_EQ(e.Hint, "The op that does its job is timeline.insert");

  e = UnknownOp("track_set", {});
  // When several ops share the command's work the hint lists them, with mix.* standing for a
  // group, and adds how to search.
  EXPECT_EQ(e.Hint,
            "The ops that do its job: timeline.track_hide, timeline.track_lock, mix.*; inspect "
            "what=ops q=<what to change> finds the one");
  // An argument that one of them sets narrows it to that one.
  EXPECT_EQ(UnknownOp("track_set", {"track", "lock"}).Hint,
            "The op that does its job is timeline.track_lock");
  // Both calls pass track, so it is lock or mute that decides. The group mix.* is narrowed to the
  // single op mix.mute.
  EXPECT_EQ(UnknownOp("track_set", {"track", "mute"}).Hint, "The op that does its job is mix.mute");
}

TEST(UnknownOp, SuggestsNearOpNames) {
  auto e = UnknownOp("timeline.insrt", {});
  EXPECT_EQ(e.Msg, R"(there is no op "timeline.insrt")");
  // Only the start and the end are compared, since other near op names may stand between them.
  EXPECT_THAT(e.Hint, ::testing::StartsWith("Did you mean timeline.insert"));
  EXPECT_THAT(e.Hint, ::testing::EndsWith("? inspect what=ops lists them; q= searches"));
  // With no near name the question is dropped and the hint is just the advice on listing and
  // searching.
  EXPECT_EQ(UnknownOp("qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq", {}).Hint,
            "inspect what=ops lists them; q= searches");
}

}  // namespace
}  // namespace tulvo::registry
