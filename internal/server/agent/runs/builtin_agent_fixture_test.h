// The built-in agent script (agent/agent.mjs) and the stand-in Claude Code
// of agent/testdata, against the real host behind its gate on a loopback
// port: the agents list and the turns go through the routes the app uses.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"
#include "internal/testdir/scoped_env.h"

namespace tulvo::runs::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testdir::ScopedEnv;

const std::string kAgentDir = TULVO_SOURCE_DIR "/agent";

struct BuiltinAgent : server::testing::HostFixture {
  std::string bin = tmp / "bin";
  ScopedEnv path{"PATH", bin + ":/usr/bin:/bin"};
  ScopedEnv home{"HOME", tmp / "home"};
  // A secret of the backend's own environment that no agent may see.
  ScopedEnv secret{"TULVO_TEST_SECRET", "not for agents"};
  std::unique_ptr<server::testing::Served> srv;
  std::shared_ptr<server::Proj> p;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(kAgentDir + "/node_modules/@anthropic-ai/claude-agent-sdk"))
        << "the built-in agent's packages are missing: run make deps";
    h.Near.MakeServices = server::MakeServices;
    static std::once_flag runners;
    std::call_once(runners, oprun::StartUp);
    HostFixture::SetUp();
    h.Key = server::NewSecret();
    h.Node = "node";
    h.AgentScript = kAgentDir + "/agent.mjs";
    fs::create_directories(bin);
    srv = serveGuarded();
    // The agents are told the address they reach the host at.
    h.Addr = "127.0.0.1:" + std::to_string(srv->Port());
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
  }
  void TearDown() override {
    AgentsOf(p->View).Quit();
    AgentsOf(h.Reg.None->View).Quit();
    srv.reset();
    HostFixture::TearDown();
  }

  // Claude Code on the PATH: the stand-in with its settings.
  void claude(const json& config = json::object()) {
    fs::create_symlink(kAgentDir + "/testdata/fake-claude.mjs", bin + "/claude");
    std::ofstream(bin + "/fake-claude.json") << config.dump();
  }
  std::vector<json> recorded(const std::string& event) {
    std::vector<json> got;
    std::ifstream in(bin + "/claude.jsonl");
    for (std::string line; std::getline(in, line);)
      if (json j = json::parse(line, nullptr, false); j.value("event", "") == event)
        got.push_back(j);
    return got;
  }

  server::testing::Reply send(server::http::verb method, const std::string& target,
                              const json& body = nullptr) {
    return server::testing::Send(srv->Port(), method, target, {{"Authorization", "Bearer tok"}},
                                 body.is_null() ? "" : body.dump());
  }
  json harness(const std::string& id) {
    auto r = send(server::http::verb::get, "/p/p1/api/agents");
    EXPECT_EQ(r.result_int(), 200) << r.body();
    const json list = json::parse(r.body());
    for (const json& row : list["harnesses"])
      if (row["id"] == id) return row;
    return nullptr;
  }
  runs::Run runTurn(const std::string& prompt, const std::string& agent = "claude") {
    auto r = send(server::http::verb::post, "/p/p1/api/agent/runs",
                  {{"prompt", prompt}, {"agent", agent}});
    EXPECT_EQ(r.result_int(), 200) << r.body();
    const std::string id = json::parse(r.body()).value("id", "");
    Agents& a = AgentsOf(p->View);
    for (auto by = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < by;
         std::this_thread::sleep_for(20ms)) {
      std::lock_guard lock(a.Mu);
      if (runs::Run* run = a.Find(id); run && run->status != "running") return *run;
    }
    ADD_FAILURE() << id << " is still running";
    return {};
  }
};

}  // namespace tulvo::runs::testing
