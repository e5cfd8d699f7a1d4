/*
 * Checks the credential lookups against temporary folders, scoped environment variables and a
 * shell script posing as the agent program. The table tests change one thing per case and name the
 * case on failure. SignedIn's cache outlives a single test, so the fixture and the cases clear it
 * before asking.
 */
#include "internal/server/agent/runs/signed_in.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/testdir/scoped_env.h"
#include "internal/testdir/testdir.h"

namespace tulvo::runs {
namespace {

using testdir::ScopedEnv;

void touch(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "{}";
}

TEST(AgentSignedIn, CountsOnlyTheFilesAndVariablesThatArePresent) {
  testdir::TempDir tmp("signed-in");
  // HOME and the variables AgentSignedIn looks at are replaced first, so credentials on the
  // machine running the tests can't sway the result.
  ScopedEnv home("HOME", tmp / "home");
  ScopedEnv codexHome("CODEX_HOME", "");
  ScopedEnv openai("OPENAI_API_KEY", ""), codexKey("CODEX_API_KEY", ""),
      gemini("GEMINI_API_KEY", "");
  struct Case {
    const char* what;
    const char* var;          // set to "k" for the case
    const char* file;         // made under the temp folder
    const char* codexHomeTo;  // CODEX_HOME for the case
    bool codex, gemini;
  } cases[] = {
      {"nothing", nullptr, nullptr, "", false, false},
      {"codex's home auth", nullptr, "home/.codex/auth.json", "", true, false},
      {"CODEX_HOME wins over the home", nullptr, "home/.codex/auth.json", "elsewhere", false,
       false},
      {"CODEX_HOME's auth", nullptr, "elsewhere/auth.json", "elsewhere", true, false},
      {"OpenAI key", "OPENAI_API_KEY", nullptr, "", true, false},
      {"Codex key", "CODEX_API_KEY", nullptr, "", true, false},
      {"Gemini key", "GEMINI_API_KEY", nullptr, "", false, true},
      {"Gemini's credentials", nullptr, "home/.gemini/oauth_creds.json", "", false, true},
      {"another file of gemini's", nullptr, "home/.gemini/settings.json", "", false, false},
  };
  for (const auto& c : cases) {
    // Both folders go before each case, or a file made for an earlier one would still count.
    std::filesystem::remove_all(tmp / "home");
    std::filesystem::remove_all(tmp / "elsewhere");
    if (c.file) touch(tmp / c.file);
    // Declared inside the loop so that the setting ends with its case; the optional below does the
    // same for the key, which some cases don't set.
    ScopedEnv where("CODEX_HOME", *c.codexHomeTo ? tmp / c.codexHomeTo : "");
    std::optional<ScopedEnv> key;
    if (c.var) key.emplace(c.var, "k");
    EXPECT_EQ(AgentSignedIn("codex"), c.codex) << c.what;
    EXPECT_EQ(AgentSignedIn("gemini"), c.gemini) << c.what;
    // This lookup knows nothing of Claude, whatever files or keys are present.
    EXPECT_FALSE(AgentSignedIn("claude")) << c.what;
  }
}

// A stand-in Claude Code whose "auth status" prints what answer holds and
// exits with what status holds.
struct ClaudeStatus : ::testing::Test {
  testdir::TempDir tmp{"claude-status"};
  std::string program = tmp / "claude";
  void SetUp() override {
    // The script exits 9 without printing unless its arguments are exactly auth status, so a wrong
    // command line reads as signed out. It reads both files at each run, which lets says change
    // the reply without rewriting the program.
    std::ofstream(program) << "#!/bin/sh\n[ \"$1 $2\" = 'auth status' ] || exit 9\n"
                           << "cat '" << (tmp / "answer") << "'\nexit $(cat '" << (tmp / "status")
                           << "')\n";
    // Without the execute permission the script could not be started.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ForgetSignIn();
  }
  void says(const std::string& answer, int status) {
    std::ofstream(tmp / "answer") << answer;
    std::ofstream(tmp / "status") << status;
  }
};

TEST_F(ClaudeStatus, ReadsLoggedInEvenFromAFailedRun) {
  struct Case {
    const char* answer;
    int status;
    bool signedIn;
  } cases[] = {
      {R"({"loggedIn":true,"authMethod":"claude.ai"})", 0, true},
      {R"({"loggedIn":false})", 0, false},
      {R"({"loggedIn":true})", 1, true},
      {"", 1, false},
      {"Logged in", 0, false},
      {R"({"loggedIn":"yes"})", 0, false},
  };
  for (const auto& c : cases) {
    says(c.answer, c.status);
    // All cases share one program path, so without this the first answer would be served to the
    // rest.
    ForgetSignIn();
    EXPECT_EQ(SignedIn(program), c.signedIn) << c.answer << " / " << c.status;
  }
  // A different path misses the cache, and a program that can't start gives no JSON to read.
  EXPECT_FALSE(SignedIn(tmp / "no-such-claude"));
}

TEST_F(ClaudeStatus, KeepsTheAnswerUntilForgotten) {
  says(R"({"loggedIn":false})", 0);
  EXPECT_FALSE(SignedIn(program));
  says(R"({"loggedIn":true})", 0);
  // The script would now say true, so a false here shows that the kept answer was used.
  EXPECT_FALSE(SignedIn(program)) << "asked again within 10 s";
  ForgetSignIn();
  EXPECT_TRUE(SignedIn(program));
}

}  // namespace
}  // namespace tulvo::runs
