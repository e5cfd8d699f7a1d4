/*
 * Checks the generated schemas as exact text, by structure and by running a Python script over
 * them. The text cases pin single params and one whole op, the structural test compares the
 * branches with the registry's own list, and the last test writes schema and calls to a temporary
 * directory for the script and reads its verdicts back. The interchange notes are checked by
 * lookup alone.
 */
#include "internal/engine/registry/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "internal/engine/registry/registry.h"
#include "internal/jsonform/writer.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;

std::string written(const json& j) {
  std::string out;
  jsonform::Writer(out).any(j);
  return out;
}

TEST(JSONSchema, OfOpsAndParams) {
  // An op can describe itself even when EditSchema leaves it out, as it does timeline.undo.
  EXPECT_EQ(
      written(ByName("timeline.undo")->JSONSchema()),
      R"J({"additionalProperties":false,"description":"Undo the last step of the kept timeline","properties":{"op":{"const":"timeline.undo"}},"required":["op"],"type":"object"})J");
  struct Case {
    Param p;
    const char* want;
  };
  // Each case covers a different path through typed or paramSchema: the unit appended to the
  // description, a closed object inside a list, an int list against one of frames that falls back
  // to number, and an unlisted type that becomes a string.
  const Case cases[] = {
      {pAt,
       R"J({"description":"Record frame on the timeline, from 0 at its start (frames)","minimum":0,"type":"integer"})J"},
      {pKeys,
       R"J({"description":"Keyframes: f (frames from the clip's start), v (the value), ease (linear, in, out, inout, hold, back)","items":{"additionalProperties":false,"properties":{"ease":{"description":"How it moves to the next key","enum":["linear","in","out","inout","hold","back"],"type":"string"},"f":{"description":"Frames from the clip's start","minimum":0,"type":"integer"},"v":{"description":"The value","type":"number"}},"required":["f","v"],"type":"object"},"type":"array"})J"},
      {MakeParam("l", "list", "L").Of("frames"),
       R"J({"description":"L","items":{"type":"number"},"type":"array"})J"},
      {MakeParam("l", "list", "L").Of("int").Range(-20, 20).WithDefault(json::array({1, 2})),
       R"J({"default":[1,2],"description":"L","items":{"type":"integer"},"maximum":20,"minimum":-20,"type":"array"})J"},
      {MakeParam("l", "list", "L").Of("list"),
       R"J({"description":"L","items":{"items":{"type":"number"},"type":"array"},"type":"array"})J"},
      {pClips, R"J({"description":"Clip ids","items":{"type":"string"},"type":"array"})J"},
      {pOn, R"J({"default":true,"description":"true turns it on, false off","type":"boolean"})J"},
      {pColor,
       R"J({"description":"A colour, #rrggbb","pattern":"^(#[0-9a-fA-F]{6}|none)$","type":"string"})J"},
      {MakeParam("o", "object", "O"), R"J({"description":"O","type":"object"})J"},
      {MakeParam("o", "object", "O").WithFields({MakeParam("a", "string", "A")}),
       R"J({"additionalProperties":false,"description":"O","properties":{"a":{"description":"A","type":"string"}},"type":"object"})J"},
      {MakeParam("x", "any", "X"), R"J({"description":"X"})J"},
      {MakeParam("x", "track", "X <&>").WithDefault(0.5),
       R"J({"default":0.5,"description":"X \u003c\u0026\u003e","type":"string"})J"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(paramSchema(c.p)), c.want) << c.p.Name;
}

TEST(EditSchema, HoldsEveryEditOpWithAReason) {
  json s = EditSchema();
  EXPECT_EQ(s["$schema"], "https://json-schema.org/draft/2020-12/schema");
  EXPECT_EQ(s["title"], "tulvolabs edit op");
  std::vector<std::string> names, want;
  for (const auto& b : s["oneOf"]) {
    names.push_back(b["properties"]["op"]["const"]);
    EXPECT_EQ(b["required"].back(), "reason");
    EXPECT_EQ(b["properties"]["reason"],
              (json{{"type", "string"}, {"description", "One line: why this change"}}));
  }
  // Collected in registry order, so the comparison fails on a branch out of place as well as on a
  // missing or extra one.
  for (const auto& o : All())
    if (!o->Call) want.push_back(o->Name);
  EXPECT_EQ(names, want);
  // Names one op outright, because the comparison above uses the same Call test as the code it
  // checks.
  EXPECT_EQ(std::count(names.begin(), names.end(), "timeline.undo"), 0);
}

TEST(InterchangeOf, KindsMatchExactly) {
  EXPECT_EQ(interchangeOf("retime").at("edl"), "yes (M2)");
  EXPECT_EQ(interchangeOf("Cut"), interchangeOf("none"));
  // Comparing two unknown kinds only shows that they agree; this shows that what they agree on is
  // the dash.
  for (const auto& [k, v] : interchangeOf("Cut")) EXPECT_EQ(v, "-") << k;
  EXPECT_EQ(interchangeOf("cut").size(), 4u);
}

// A real validator: the schema is well formed for draft 2020-12 and each
// example of an edit op, with a reason, fits exactly one branch.
TEST(EditSchema, ChecksWithAReferenceValidator) {
  json calls = json::array();
  for (const auto& o : All()) {
    if (o->Call) continue;
    for (const auto& ex : o->Examples) {
      // A copy, so adding op and reason leaves the registry's example as it was.
      json c = ex.Args;
      c["op"] = o->Name;
      c["reason"] = "an example";
      calls.push_back(c);
    }
  }
  // Faults the schema must refuse: each matches no branch.
  calls.push_back({{"op", "timeline.insert"}, {"src", "s"}, {"len", 1}, {"at", 0}});
  // This op has no branch at all, so even a well formed call with a reason must fail.
  calls.push_back({{"op", "timeline.undo"}, {"reason", "x"}});
  // A record frame is an integer in the schema, so 1.5 is refused.
  calls.push_back({{"op", "timeline.split"}, {"at", 1.5}, {"reason", "x"}});

  // The process id keeps test runs going on at the same time out of each other's files.
  auto dir =
      std::filesystem::temp_directory_path() / ("registry_schema_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Each stream is a temporary that closes at the end of its statement, so both files are fully
  // written before the script starts.
  std::ofstream(dir / "schema.json") << written(EditSchema());
  std::ofstream(dir / "calls.json") << calls.dump();
  // Error output goes into the same file, so a failed run can show its cause in the assertion
  // message.
  std::string cmd = "/usr/bin/python3 " TULVO_SOURCE_DIR
                    "/internal/engine/registry/testdata/check_schema.py " +
                    dir.string() + " > " + (dir / "out.txt").string() + " 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream in(dir / "out.txt");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  // The output is already in memory, and removing the directory before the assertion means a
  // failed run leaves nothing behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(rc, 0) << all;

  std::istringstream lines(all);
  // The 3 is the number of faulty calls appended after the examples, and must change along with
  // them. With 40 examples, indexes 0 to 39 expect one matching branch and 40 to 42 expect none.
  std::size_t examples = calls.size() - 3, i = 0;
  std::string python;
  int n = 0;
  // Each output line holds a call's index, the number of branches it matched, and True or False
  // for whether it is valid as a whole. The loop stops at the first line that does not read this
  // way.
  for (; lines >> i >> n >> python;) {
    int want = i < examples ? 1 : 0;
    EXPECT_EQ(n, want) << calls[i].dump();
    EXPECT_EQ(python, want ? "True" : "False") << calls[i].dump();
  }
  // Reading at the end of the input leaves i at the last index seen, so this catches output that
  // stops early, which the loop alone would accept.
  EXPECT_EQ(i + 1, calls.size()) << all;
}

}  // namespace
}  // namespace tulvo::registry
