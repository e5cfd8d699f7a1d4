/*
 * Tests the limit on the length of a patch, at 400 changes and one past it, and the empty result
 * for a document that does not parse.
 */
#include "internal/script/otio_patch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tulvo::script {
namespace {

using nlohmann::json;

// A list of n numbers, each one higher in the document after: n replaces.
std::pair<std::string, std::string> shifted(int n) {
  json a = json::array(), b = json::array();
  for (int i = 0; i < n; ++i) {
    a.push_back(i);
    b.push_back(i + 1);
  }
  // A pair that begins with a string makes the library build an object, {"tracks":[...]}, rather
  // than an array.
  return {json{{"tracks", a}}.dump(), json{{"tracks", b}}.dump()};
}

TEST(OtioPatch, KeepsTheFirst400OperationsAndSaysWhenItCut) {
  struct Case {
    int changes;
    std::size_t ops;
    bool cut;
  } cases[] = {{400, 400, false}, {401, 400, true}, {0, 0, false}};
  for (const Case& c : cases) {
    auto [before, after] = shifted(c.changes);
    OtioPatched p = OtioPatch(before, after);
    EXPECT_EQ(p.ops.size(), c.ops) << c.changes;
    EXPECT_EQ(p.cut, c.cut) << c.changes;
    if (!p.ops.empty()) {
      EXPECT_EQ(p.ops.front().path, "/tracks/0");
      // With 401 changes the operation at /tracks/400 is the one dropped.
      EXPECT_EQ(p.ops.back().path, "/tracks/399") << "the first ones are kept";
    }
  }
  EXPECT_TRUE(OtioPatch("{", "{}").ops.empty());
}

}  // namespace
}  // namespace tulvo::script
