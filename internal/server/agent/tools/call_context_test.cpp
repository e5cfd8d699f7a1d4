/*
 * Checks the helpers a tool call uses for its proposal, its progress and its run's steps. SetUp
 * opens a project and puts run r1, which has a proposal, straight into the project's run store, so
 * the tests need no real agent.
 */
#include "internal/server/agent/tools/call_context.h"

#include <gtest/gtest.h>

#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/projects_fixture_test.h"

namespace tulvo::tools {
namespace {

struct CallContext : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  server::Server s;
  void SetUp() override {
    HostFixture::SetUp();
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
    // The server holds a plain pointer to the project, so the member p must keep it alive for the
    // whole test.
    s = server::Server{&h, p.get()};
    auto& area = runs::AgentsOf(s);
    // The run list is changed directly here, so its lock has to be taken by hand.
    std::lock_guard lock(area.Mu);
    area.store.Runs.push_back(runs::Run{.id = "r1", .thread = "r1", .proposal = "pr-run"});
  }
  int64_t stepsOfR1() { return runs::AgentsOf(s).Steps("r1"); }
};

TEST_F(CallContext, ProposalIsTheDraftElseTheRunsElseEmpty) {
  EXPECT_EQ(Proposal(s, {.Run = "r1", .Draft = "pr-script"}), "pr-script");
  EXPECT_EQ(Proposal(s, {.Run = "r1"}), "pr-run");
  EXPECT_EQ(Proposal(s, {}), "");
  EXPECT_EQ(Proposal(s, {.Run = "gone"}), "");
}

TEST_F(CallContext, ReportPassesFractionsOnAndNeedsNoReceiver) {
  std::vector<double> seen;
  server::ToolCtx ctx{.Progress = [&](double done, double total, const std::string& msg) {
    seen.insert(seen.end(), {done, total});
    EXPECT_EQ(msg, "half");
  }};
  // The odd fraction shows that values are passed on without rounding.
  Report(ctx, 0.500001, 1, "half");
  EXPECT_EQ(seen, (std::vector<double>{0.500001, 1}));
  Report(server::ToolCtx{}, 1, 2, "nobody listens");
}

TEST_F(CallContext, CallStepAsWritesOnlyForAnAgentsOwnCall) {
  CallStepAs(ToolCall{.S = s, .Ctx = {.Run = "r1"}}, "inspect", "Read the timeline", "");
  EXPECT_EQ(stepsOfR1(), 1);
  // A script of the run calling, and a call with no run, leave no step.
  CallStepAs(ToolCall{.S = s, .Ctx = {.Run = "r1", .Token = "script-token"}}, "edit", "x", "");
  CallStepAs(ToolCall{.S = s, .Ctx = {}}, "edit", "x", "");
  // Still 1, so neither call above added a step.
  EXPECT_EQ(stepsOfR1(), 1);
}

}  // namespace
}  // namespace tulvo::tools
