// The built-in agent script (agent/agent.mjs) driving the stand-in Claude
// Code of agent/testdata, against the real host behind its gate on a
// loopback port: the agents list, a turn and the MCP calls its Claude Code
// makes go through the same routes the app uses.
#include <algorithm>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/builtin_agent_fixture_test.h"
#include "internal/server/agent/runs/signed_in.h"
#include "internal/server/host/told_test.h"

namespace tulvo::runs {
namespace {

using testing::BuiltinAgent;
using testing::json;
namespace fs = std::filesystem;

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

  server::testing::Told told(h);
  runs::Run done = runTurn("Mark the drop");
  ASSERT_EQ(done.status, "done") << done.error;
  json counted = json::array();
  for (const json& item : told.All())
    if (item.value("event", "") == "agent_run" || item.contains("milestone")) counted.push_back(item);
  EXPECT_EQ(counted, (json{{{"event", "agent_run"}, {"props", {{"agent", "claude"}, {"ok", true}}}},
                           {{"milestone", "first_agent_turn"}}}));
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
  server::testing::Told told(h);
  runs::Run failed = runTurn("Mark the drop");
  EXPECT_EQ(failed.status, "failed");
  EXPECT_EQ(told.All(), json::array()) << "a turn that never sent its prompt is not counted";
  EXPECT_TRUE(
      failed.error.starts_with("the agent could not start: Claude Code is not on this computer"))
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
