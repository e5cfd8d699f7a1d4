// Checks shared by the tests of the service-run builders: what every such
// definition holds, calls that validate or are refused on a field, and the
// everyday words that find an op.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/search.h"

namespace tulvo::registry::testing {

// The builder's ops carry these names in this order, each a service-run op
// that no engine command or build stands behind, and each registered as
// built.
inline void expectServiceOps(const std::vector<OpDef>& built,
                             const std::vector<std::string>& names) {
  std::vector<std::string> got;
  for (const OpDef& o : built) {
    SCOPED_TRACE(o.Name);
    got.push_back(o.Name);
    EXPECT_TRUE(o.Call);
    EXPECT_FALSE(o.Undo);
    EXPECT_EQ(o.Engine, "");
    EXPECT_FALSE(o.Build);
    EXPECT_TRUE(o.Fixed.empty());
    EXPECT_TRUE(o.Keyframable.empty());
    EXPECT_EQ(o.Plugin, "");
    EXPECT_FALSE(o.Examples.empty());
    OpRef live = ByName(o.Name);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->Domain, o.Name.substr(0, o.Name.find('.')));
    EXPECT_EQ(live->Permission, o.Permission);
    EXPECT_EQ(live->paramNames(), o.paramNames());
  }
  EXPECT_EQ(got, names);
}

// One call: the field Validate refuses, or empty for a call that passes.
struct Validation {
  std::string op;
  nlohmann::json args;
  std::string field;
};

inline void expectValidation(const std::vector<Validation>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op + " " + c.args.dump());
    OpRef op = ByName(c.op);
    ASSERT_TRUE(op);
    Args args = c.args.get<Args>();
    auto bad = op->Validate(args);
    if (c.field.empty()) {
      EXPECT_FALSE(bad) << bad->text();
    } else {
      ASSERT_TRUE(bad);
      EXPECT_EQ(bad->Field, c.field) << bad->text();
    }
  }
}

// Searching the registry for the words finds the op among its first hits.
inline void expectFound(const std::string& words, const std::string& name, std::size_t within = 3) {
  SCOPED_TRACE(words);
  auto hits = SearchOps(words);
  std::vector<std::string> first;
  for (std::size_t i = 0; i < hits.size() && i < within; ++i) first.push_back(hits[i]->Name);
  EXPECT_NE(std::find(first.begin(), first.end(), name), first.end())
      << name << " is not among " << ::testing::PrintToString(first);
}

}  // namespace tulvo::registry::testing
