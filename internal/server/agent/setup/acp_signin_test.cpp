/*
 * Runs the ACP sign-in against a scripted agent in a temporary folder and checks three things: the
 * messages the agent logged, the pages that reached the callback and the error that came back. The
 * mode argument picks how the agent behaves. The cases cover a sign-in that works, ones the agent
 * refuses or breaks off, a program that can't start and a limit that passes.
 */
#include "internal/server/agent/setup/acp_signin.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "internal/server/agent/setup/acp_agent_test.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/testdir/scoped_env.h"
#include "internal/testdir/testdir.h"

namespace tulvo::setup {
namespace {

using nlohmann::json;

// tmp is declared first because agent and log are built from it. pages has a mutex since the
// callback fills it from another thread.
struct AcpSignInTest : ::testing::Test {
  testdir::TempDir tmp{"acp-signin"};
  std::string agent = tmp / "agent.py";
  std::string log = tmp / "said.jsonl";
  std::mutex mu;
  std::vector<std::string> pages;
  void SetUp() override { testing::WriteAcpAgent(agent); }

  errs::Status signIn(const std::string& mode,
                      std::chrono::seconds limit = std::chrono::seconds(30)) {
    Within within(limit);
    return AcpSignIn(within, {.id = "codex", .command = agent, .args = {mode, log}}, "chatgpt",
                     [&](const std::string& url) {
                       std::lock_guard lock(mu);
                       pages.push_back(url);
                     });
  }
  std::vector<json> said() {
    std::vector<json> out;
    std::istringstream in(server::testing::slurp(log));
    // The log holds one JSON value a line; a line that does not parse throws and so fails the
    // test.
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }
};

TEST_F(AcpSignInTest, InitialisesThenAuthenticatesAndRefusesTheAgentsOwnAsks) {
  ASSERT_TRUE(signIn("ok")) << "signed in";
  auto got = said();
  // An ASSERT, since the indexes below need all three entries.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (json{{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "initialize"},
                          {"params",
                           {{"protocolVersion", 1},
                            {"clientCapabilities", json::object()},
                            {"clientInfo", {{"name", "tulvo-editor"}, {"title", "tulvolabs"}}}}}}));
  // The agent's string id comes back unchanged, which is how it can match the refusal to its
  // request.
  EXPECT_EQ(got[1], (json{{"jsonrpc", "2.0"},
                          {"id", "ask-1"},
                          {"error", {{"code", -32601}, {"message", "not now"}}}}));
  EXPECT_EQ(got[2], (json{{"jsonrpc", "2.0"},
                          {"id", 2},
                          {"method", "authenticate"},
                          {"params", {{"methodId", "chatgpt"}}}}));
  std::lock_guard lock(mu);
  // AcpSignIn joins its threads before it returns, so the list is complete here, and the
  // comparison checks the order too.
  EXPECT_EQ(pages, (std::vector<std::string>{"https://auth.test/device?code=XY-12",
                                             "https://auth.test/second"}))
      << "every address goes to the callback";
}

TEST_F(AcpSignInTest, FailsAsTheAgentAnswersOrEnds) {
  struct Case {
    const char* mode;
    const char* error;
  } cases[] = {
      {"refuse", "no browser"},
      {"early", "the agent stopped"},
      {"garbage", "the agent stopped"},
  };
  // The first error is the agent's own text passed through; in the other two the queue closes
  // without an answer, which gives the fixed text.
  for (const auto& c : cases) {
    auto st = signIn(c.mode);
    ASSERT_FALSE(st) << c.mode;
    EXPECT_EQ(st.error().message(), c.error) << c.mode;
  }
  // Nothing exists at this path. Which error comes back is left open, only that there is one.
  auto st = AcpSignIn(Within(std::chrono::seconds(5)), {.command = tmp / "none"}, "chatgpt",
                      [](const std::string&) {});
  EXPECT_FALSE(st) << "a program that does not start";
}

TEST_F(AcpSignInTest, TheLimitEndsAnAgentThatNeverAnswers) {
  testdir::ScopedEnv hold("HOLD_UNTIL", tmp / "never");
  // The kill on the limit ends the output as well, so this also checks that the limit's reason
  // wins over "the agent stopped".
  auto st = signIn("ok", std::chrono::seconds(1));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "context deadline exceeded");
}

}  // namespace
}  // namespace tulvo::setup
