// The run tool runs the agent's script for real, on a draft of the run's
// proposal, and lands what it added there.
#include "internal/server/agent/tools/run_tool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/server/agent/tools/tools_fixture_test.h"
#include "internal/server/scripts/background.h"
#include "internal/server/scripts/live_scripts.h"
#include "internal/testdir/scoped_env.h"

namespace tulvo::tools {
namespace {

using testing::json;

// Points the host at the fixture's own server, python3 and the client in the source tree, so that
// scripts run in a real interpreter.
struct RunTool : testing::ToolsFixture {
  void SetUp() override {
    ToolsFixture::SetUp();
    h.Addr = "127.0.0.1:" + std::to_string(srv->Port());
    h.Python = "python3";
    h.Client = std::string(TULVO_SOURCE_DIR) + "/python";
    // Comes last because the address, interpreter and client path must be set on the host first.
    scripts::StartUp(h);
  }
  // Returns a copy made under the area's lock, so a test can read the steps after the lock is
  // released. The run must exist, as the result of Find is not checked.
  std::vector<runs::Step> stepsOf(const std::string& run) {
    auto& area = runs::AgentsOf(s);
    std::lock_guard lock(area.Mu);
    return area.Find(run)->steps;
  }
};

TEST_F(RunTool, AScriptLandsItsOwnCommandsInTheRunsProposal) {
  addRun("r1");
  // This clip opens the run's proposal, and it is the single clip the script's own assert expects
  // to find in its draft.
  ASSERT_FALSE(ok("edit", {{"ops", {insert(0, 25)}}}, "r1").is_null());
  const std::string proposal = runs::AgentsOf(s).ProposalOf("r1");
  ASSERT_FALSE(proposal.empty());

  json op = oprun::testing::insertArgs(25, 10);
  op["op"] = "timeline.insert";
  json result = ok("run",
                   {{"code", "assert len(tl.clips) == 1\ntl.edit([" + op.dump() + "])\n"},
                    {"why", "Add the close"}, {"label", "Close"}},
                   "r1");
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["proposal"]["id"], proposal);
  EXPECT_EQ(result["commands"], 1) << "only the script's own";
  // One op from the edit and one from the script, while the result above counts the script's
  // alone.
  EXPECT_EQ(e->Proposal(proposal)->ops.size(), 2u);
  EXPECT_EQ(e->Proposal(proposal)->steps.back(), "Close");
  // Landing the script's work must leave no draft behind on the timeline.
  EXPECT_TRUE(e->Drafts(tl).empty());
  auto steps = stepsOf("r1");
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back().tool, "run");
  EXPECT_THAT(steps.back().text, ::testing::StartsWith("Close · 1 commands · "));
}

TEST_F(RunTool, TheForegroundTimeComesFromTheEnvironmentOrTheCall) {
  // "0" is a valid wait of nothing, so the script goes straight to the background. "soon" and "-2"
  // are not usable times, and the call waits as if the variable held no value.
  for (auto [env, background] : {std::pair{"0", true}, {"soon", false}, {"-2", false}}) {
    testdir::ScopedEnv foreground("TULVO_RUN_FOREGROUND", env);
    json result = ok("run", {{"code", "x = 1"}, {"why", "Look"}});
    EXPECT_EQ(result.contains("background"), background) << env << " " << result.dump();
    if (!background) {
      EXPECT_EQ(result["note"], "the script changed nothing") << env;
    }
  }
  json first = ok("run", {{"code", "x = 1"}, {"background", false}});
  EXPECT_FALSE(first.contains("background")) << "90 s is plenty for it";
  // The loop's "0" case took the id r1, so this run is r2; the runs that finished in the
  // foreground used up no id.
  json asked = ok("run", {{"code", "x = 1"}, {"background", true}});
  EXPECT_EQ(asked["background"], "r2") << asked.dump();
  EXPECT_EQ(asked["status"], "running");
  EXPECT_THAT(asked["note"].get<std::string>(),
              ::testing::StartsWith("It runs on in the background and joins your proposal"));
  // Both background scripts are waited for, so that neither is still running when the fixture is
  // torn down.
  for (const char* id : {"r1", "r2"}) {
    auto run = scripts::ScriptsOf(s).Find(id);
    ASSERT_TRUE(run) << id;
    EXPECT_TRUE(run->Done.WaitFor(std::chrono::seconds(30)));
  }
}

TEST_F(RunTool, AFailedScriptIsTheToolsError) {
  // The local string hides the fixture's method of the same name, so the call needs this->.
  const std::string failure = this->failure("run", {{"code", "raise KeyError('V9')"}, {"why", "x"}});
  EXPECT_THAT(failure, ::testing::HasSubstr("KeyError: 'V9'"));
}

}  // namespace
}  // namespace tulvo::tools
