/*
 * Checks the runner table that StartUp fills against the op registry: each runner must belong to
 * an op a service runs, and the catalogue's runs flag must tell ops that can run here from those
 * that cannot.
 */
#include "internal/server/oprun/runners.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/engine/registry/registry.h"
#include "internal/server/host/opcall.h"
#include "internal/server/oprun/landing_fixture_test.h"

namespace tulvo::oprun {
namespace {

using nlohmann::json;

struct RunnerTable : testing::Landing {
  void SetUp() override {
    Landing::SetUp();
    StartUp();
  }
};

TEST_F(RunnerTable, EveryRunnerServesAServiceRunOp) {
  for (const auto& [name, run] : server::OpRunners()) {
    auto def = registry::ByName(name);
    // Ends the test at once, because def is dereferenced on the next line.
    ASSERT_TRUE(def) << name << " is no op";
    EXPECT_TRUE(def->Call) << name << " lowers into engine commands";
    EXPECT_TRUE(run) << name;
  }
}

TEST_F(RunnerTable, TheCatalogueSaysWhichOpsRunHere) {
  json ops = get("/api/ops")["ops"];
  ASSERT_EQ(ops.size(), registry::All().size());
  std::map<std::string, bool> runs;
  for (const json& op : ops) runs[op["name"]] = op["runs"];
  EXPECT_TRUE(runs.at("timeline.insert")) << "an edit op";
  EXPECT_TRUE(runs.at("check.run")) << "in the table";
  EXPECT_TRUE(runs.at("analyse.sound")) << "in the table";
  EXPECT_TRUE(runs.at("analyse.frame")) << "in the table";
  // The transcription package enters its runner itself; this program has none.
  EXPECT_FALSE(runs.at("media.transcribe")) << "not in the table";
  // The op is registered, so the error is about the missing runner and not about an unknown name.
  EXPECT_EQ(post("/api/ops/media.transcribe", R"({"src": "s1"})")["error"],
            "media.transcribe has nothing to run it here");
}

}  // namespace
}  // namespace tulvo::oprun
