/*
 * Pins the one check op from three sides: the definition as built, the arguments it takes, and the
 * searches that must find it.
 */
#include <gtest/gtest.h>

#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/service_fixture_test.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using testing::expectFound;
using testing::expectServiceOps;
using testing::expectValidation;

TEST(CheckOps, RunTheChecksWithOrWithoutSound) {
  const auto ops = checkOps();
  expectServiceOps(ops, {"check.run"});
  EXPECT_EQ(ops[0].Permission, "draft");
  EXPECT_EQ(ops[0].Reads, (std::vector<std::string>{"timeline"}));
  EXPECT_EQ(ops[0].Examples.size(), 2u);
  // The last string of a row is empty when the arguments pass; otherwise it names the parameter at
  // fault.
  expectValidation({
      {"check.run", json::object(), ""},
      {"check.run", {{"sound", true}, {"brief_shot", 2.5}}, ""},
      {"check.run", {{"sound", "yes"}}, "sound"},
      {"check.run", {{"brief_shot", "3s"}}, "brief_shot"},
  });
  expectFound("flash frames", "check.run", 1);
  expectFound("qc", "check.run", 1);
}

}  // namespace
}  // namespace tulvo::registry
