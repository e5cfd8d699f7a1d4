// The built-in agent script (agent/agent.mjs) driving the stand-in Claude
// Code of agent/testdata, against the real host behind its gate on a
// loopback port: the agents list, a turn and the MCP calls its Claude Code
// makes go through the same routes the app uses.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/signed_in.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"
#include "internal/testdir/scoped_env.h"

namespace tulvo::runs {
namespace {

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
  runs::Run runTurn(const std::string& prompt) {
    auto r = send(server::http::verb::post, "/p/p1/api/agent/runs",
                  {{"prompt", prompt}, {"agent", "claude"}});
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

TEST_F(BuiltinAgent, ClaudeCodeOnThePathIsReadyAndATurnEditsThroughTheEditorsTools) {
  claude();
  json row = harness("claude");
  EXPECT_EQ(row["status"], "ready") << row;
  EXPECT_EQ(row["note"], "Max plan") << "the account Claude Code told";
  EXPECT_EQ(row["model"], "default");
  EXPECT_EQ(row["models"], (json{{{"id", "default"},
                                  {"name", "Default (recommended)"},
                                  {"note", "The model for most work"}},
                                 {{"id", "opus"},
                                  {"name", "Opus"},
                                  {"note", "The most capable"},
                                  {"efforts", {"low", "high"}}}}));

  runs::Run done = runTurn("Mark the drop");
  ASSERT_EQ(done.status, "done") << done.error;
  auto said = std::find_if(done.steps.begin(), done.steps.end(),
                           [](const Step& st) { return st.kind == "text"; });
  ASSERT_NE(said, done.steps.end()) << "the streamed text is a step of the run";
  EXPECT_EQ(said->text, "Marked the drop.");

  // Its Claude Code called the editor's edit tool on the thread's endpoint, and
  // the marker it added went on the timeline with the run's proposal.
  auto calls = recorded("mcp");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0]["answer"].contains("error")) << calls[0];
  ASSERT_FALSE(done.proposal.empty());
  auto live = p->Eng.load()->Get(done.timeline);
  ASSERT_TRUE(live);
  const auto& markers = live->timeline->markers;
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].name, "Drop");

  // Claude Code was given only what it needs of the backend's environment.
  json env = recorded("start").at(0)["env"];
  EXPECT_FALSE(env.contains("TULVO_TEST_SECRET"));
  EXPECT_FALSE(env.contains("EDITOR_CLAUDE_PATH"));
  EXPECT_EQ(env["TULVO_PROJECT_ID"], "p1");
  EXPECT_TRUE(env.contains("TULVO_URL") && env.contains("TULVO_TOKEN") && env.contains("HOME"));

  // A fresh program's conversation reports its models, which are kept.
  AgentsOf(p->View).Forget("claude");
  EXPECT_FALSE(Agents::Cached("claude"));
  ASSERT_EQ(runTurn("Again").status, "done");
  auto kept = Agents::Cached("claude");
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->models.size(), 2u);
  EXPECT_EQ(kept->models[1].id, "opus");
  EXPECT_EQ(kept->current, "default");
}

TEST_F(BuiltinAgent, WithoutClaudeCodeTheRowSaysSoAndATurnFailsPlainly) {
  json row = harness("claude");
  EXPECT_EQ(row["status"], "missing");
  EXPECT_EQ(row["note"], "Not on this computer");
  runs::Run failed = runTurn("Mark the drop");
  EXPECT_EQ(failed.status, "failed");
  EXPECT_NE(failed.error.find("Claude Code is not on this computer"), std::string::npos)
      << failed.error;
}

TEST_F(BuiltinAgent, AClaudeCodeSignedInWithAKeyOrNotAtAllShowsIt) {
  struct Case {
    json account;
    bool loggedIn;
    const char* status;
    const char* note;
  } cases[] = {
      {{{"apiKeySource", "ANTHROPIC_API_KEY"}}, false, "ready", "API key"},
      {{{"subscriptionType", "Team"}}, true, "ready", "Team plan"},
      {{{"subscriptionType", "student"}}, true, "ready", "Signed in"},
      {json::object(), false, "signin", "Not signed in"},
  };
  for (const Case& c : cases) {
    fs::remove(bin + "/claude");
    claude({{"account", c.account}, {"loggedIn", c.loggedIn}});
    AgentsOf(p->View).Forget("claude");
    ForgetSignIn();
    json row = harness("claude");
    EXPECT_EQ(row["status"], c.status) << c.account;
    EXPECT_EQ(row["note"], c.note) << c.account;
  }
}

}  // namespace
}  // namespace tulvo::runs
