/*
 * Tests the patch in two ways: a table compares its exact JSON text, operation order included, and
 * a round trip applies it with the JSON library and expects the second document back.
 */
#include "internal/script/json_diff.h"

#include <gtest/gtest.h>

#include "internal/jsonform/record.h"

namespace tulvo::script {
namespace {

using nlohmann::json;

// Starts from the root path "" and compares serialized text, so the way an operation is written,
// such as a left-out value, is tested along with the diff.
std::string diffOf(const char* a, const char* b) {
  std::vector<PatchOp> ops;
  JSONDiff(json::parse(a), json::parse(b), "", ops);
  return jsonform::toJSON(ops);
}

TEST(JSONDiff, Cases) {
  struct Case {
    const char* a;
    const char* b;
    const char* want;
  } cases[] = {
      {R"({"a":1,"b":[1,2,3]})", R"({"b":[1,5],"c":true})",
       R"([{"op":"remove","path":"/a"},{"op":"replace","path":"/b/1","value":5},)"
       R"({"op":"remove","path":"/b/2"},{"op":"add","path":"/c","value":true}])"},
      {R"({"a/b":1,"m~n":2})", R"({"a/b":2})",
       R"([{"op":"replace","path":"/a~1b","value":2},{"op":"remove","path":"/m~0n"}])"},
      // ~1 in a key is a tilde then a one, not a slash.
      {R"({})", R"({"~1":0})", R"([{"op":"add","path":"/~01","value":0}])"},
      {R"([1])", R"([1,2,3])",
       R"([{"op":"add","path":"/1","value":2},{"op":"add","path":"/2","value":3}])"},
      {R"([1,2,3,4])", R"([1])",
       R"([{"op":"remove","path":"/3"},{"op":"remove","path":"/2"},{"op":"remove","path":"/1"}])"},
      {R"({"x":1})", R"({"x":1.0})", "[]"},
      {R"({"x":{"y":[{"z":null}]}})", R"({"x":{"y":[{"z":null}]}})", "[]"},
      {R"({"x":[]})", R"({"x":{}})", R"([{"op":"replace","path":"/x","value":{}}])"},
      {R"("1")", R"(1)", R"([{"op":"replace","path":"","value":1}])"},
      // A replace by null is written without its value.
      {R"({"x":1})", R"({"x":null})", R"([{"op":"replace","path":"/x"}])"},
      // Keys in byte order: upper case before lower, ASCII before é.
      {R"({})", R"({"é":1,"b":2,"B":3})",
       R"([{"op":"add","path":"/B","value":3},{"op":"add","path":"/b","value":2},)"
       R"({"op":"add","path":"/é","value":1}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(diffOf(c.a, c.b), c.want) << c.a << " -> " << c.b;
}

// The pair mixes nested changes whose order matters: add /fps, remove /n, replace
// /tracks/0/clips/1, remove /tracks/0/clips/2, add /tracks/0/mute, remove /tracks/1.
TEST(JSONDiff, AppliedInOrderTheOpsTurnAIntoB) {
  json a = json::parse(R"({"tracks":[{"clips":[1,2,3],"name":"V1"},{"name":"A1"}],"n":1})");
  json b = json::parse(R"({"tracks":[{"clips":[1,9],"name":"V1","mute":true}],"fps":25})");
  std::vector<PatchOp> ops;
  JSONDiff(a, b, "", ops);
  // Passing through the JSON text gives the library's own patch reader the escaped paths and
  // operation names to work from, instead of trusting the structs.
  json patch = json::parse(jsonform::toJSON(ops));
  EXPECT_EQ(a.patch(patch), b);
}

}  // namespace
}  // namespace tulvo::script
