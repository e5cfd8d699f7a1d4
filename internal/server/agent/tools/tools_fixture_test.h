// The agent's tools called directly on a real opened project with one
// 200-frame source s1 and an empty first timeline, with agent runs in the
// project's run area.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/oprun/landing_fixture_test.h"

namespace tulvo::tools::testing {

using nlohmann::json;

struct ToolsFixture : oprun::testing::Landing {
  server::Server s;
  void SetUp() override {
    Landing::SetUp();
    s = p->View;
  }
  void addRun(const std::string& id) {
    auto& area = runs::AgentsOf(s);
    std::lock_guard lock(area.Mu);
    runs::Run r;
    r.id = id;
    r.thread = id;
    r.timeline = tl;
    r.status = "running";
    area.store.Runs.push_back(std::move(r));
  }
  ToolCall callOf(const std::string& tool, const json& args, const std::string& run) const {
    return ToolCall{.S = s,
                    .Ctx = {.Run = run, .Timeline = tl},
                    .Name = tool,
                    .A = args,
                    .Raw = args.dump(),
                    .Tl = tl};
  }
  errs::Result<server::OpOut> call(const std::string& tool, const json& args,
                                   const std::string& run = "") const {
    return ToolByName(tool)->Run(s, callOf(tool, args, run));
  }
  // The answer of a call that must succeed.
  json ok(const std::string& tool, const json& args, const std::string& run = "") const {
    auto out = call(tool, args, run);
    if (!out) {
      ADD_FAILURE() << tool << " " << args.dump() << ": " << out.error().message();
      return nullptr;
    }
    return out->Result;
  }
  std::string failure(const std::string& tool, const json& args,
                      const std::string& run = "") const {
    auto out = call(tool, args, run);
    if (out) {
      ADD_FAILURE() << tool << " " << args.dump() << " answered " << out->Result.dump();
      return "";
    }
    return out.error().message();
  }
  // An insert of s1 as the agent's edit tool sends it.
  static json insert(int64_t at, int64_t len, const std::string& reason = "Open on the talk") {
    json op = oprun::testing::insertArgs(at, len);
    op["op"] = "timeline.insert";
    op["reason"] = reason;
    return op;
  }
  // The artist's own edit on the live timeline.
  void liveInsert(int64_t at, int64_t len) {
    engine::Op o;
    o.op = "insert";
    o.src = "s1";
    o.at = at;
    o.len = len;
    o.a = "-";
    auto r = e->Apply(tl, engine::Request{.by = "you", .ops = {o}});
    ASSERT_TRUE(r && r->status == engine::Outcome::ok);
  }
  std::string runProposal(const std::string& run) const {
    return runs::AgentsOf(s).ProposalOf(run);
  }
  int64_t steps(const std::string& run) const { return runs::AgentsOf(s).Steps(run); }
};

}  // namespace tulvo::tools::testing
