/*
 * Posts tool calls to the project's HTTP route and checks the status, the JSON answer and the
 * audit lines left behind. The fixture's call helper sends a fixed bearer token, and the script
 * test builds its own post because it needs a second header. The audit lines show which arguments
 * and timeline a tool really ran with, while stepsOf shows that none of these calls adds a step to
 * the run.
 */
#include "internal/server/agent/tools/tools_http.h"

#include <gtest/gtest.h>

#include "internal/server/agent/tools/mcp_fixture_test.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/projects/asking.h"

namespace tulvo::tools {
namespace {

using testing::json;

struct ToolsOverHTTP : testing::McpFixture {
  // Takes the body as raw text rather than as JSON, so that a case can send input that does not
  // parse.
  testing::Reply call(const std::string& tool, const std::string& body) {
    return post("/p/p1/api/tools/" + tool, body, {{"Authorization", "Bearer tok"}});
  }
};

TEST_F(ToolsOverHTTP, OnlyTheReadingToolsAnswerAndTheirBodyIsOneObject) {
  const std::string kNoWhat =
      "inspect reads what=project, timeline, clips, sources, transcript, activity, checks, brief, "
      "ops, fonts, sfx, renders, proposals, style, skills, devices or account";
  struct Case {
    std::string tool, body;
    int status;
    std::string error;
  } cases[] = {
      {"edit", "{}", 404, "a script calls inspect and look; the other tools are the agent's"},
      {"Inspect", "{}", 404, "a script calls inspect and look; the other tools are the agent's"},
      {"inspect", "[1]", 400, "the arguments are one JSON object"},
      {"inspect", "7", 400, "the arguments are one JSON object"},
      // Malformed, empty and null bodies run the tool with no arguments.
      {"inspect", R"({"what":)", 200, kNoWhat},
      {"inspect", "", 200, kNoWhat},
      {"look", "null", 200,
       "look shows what=frame, strip, sheet, compare, sound, loudness, scopes, watch or review"},
      // As does one nested past the body reader's bound.
      {"inspect", std::string(100000, '[') + std::string(100000, ']'), 200, kNoWhat},
  };
  for (const Case& c : cases) {
    testing::Reply r = call(c.tool, c.body);
    EXPECT_EQ(r.result_int(), c.status) << c.tool << " " << c.body;
    // A tool's own failure comes back with status 200 and its text under "error", so the status
    // alone cannot tell it from a success.
    EXPECT_EQ(json::parse(r.body())["error"], c.error) << c.tool << " " << c.body;
  }
  std::vector<json> audit = auditLines();
  // Four of the eight cases are answered 404 or 400 and leave no line; the four answered 200 leave
  // one each, although their answers hold an error.
  ASSERT_EQ(audit.size(), 4u) << "the refused calls run nothing";
  for (const json& line : audit) {
    EXPECT_EQ(line["by"], "api");
    EXPECT_EQ(line["timeline"], tl) << "the project's current timeline";
  }
  EXPECT_TRUE(stepsOf("r1").empty()) << "an app's call has no run";
}

TEST_F(ToolsOverHTTP, TheProposalIsTheRoutesAndNeverTheTools) {
  testing::Reply r = call("inspect", R"({"what":"brief","proposal":"pr-1"})");
  EXPECT_EQ(r.result_int(), 200);
  json env = json::parse(r.body());
  EXPECT_EQ(env["status"], "ok") << "the live timeline's brief, not pr-1's: " << env;
  EXPECT_FALSE(env.contains("reminder"));
  // The audited arguments have lost "proposal", which shows it was dropped before the tool ran.
  EXPECT_EQ(auditLines().back()["args"], json({{"what", "brief"}}));
}

TEST_F(ToolsOverHTTP, AScriptsCallIsItsRunsAndLeavesNoStep) {
  // The hook captures this fixture, so it has to be cleared before the test ends.
  projects::LiveScripts() = [this](std::string_view token) -> std::optional<projects::LiveScript> {
    if (token == "script-tok") return projects::LiveScript{.Run = "r1", .Timeline = tl};
    return std::nullopt;
  };
  // The token is registered in two places: the hook gives its run and timeline, and this registry
  // holds its context. Both are undone straight after the post.
  server::Scripts().Enter("script-tok", std::make_shared<server::ScriptCtx>());
  testing::Reply r = post("/p/p1/api/tools/look", R"({"what":"frame","proposal":"pr-x"})",
                          {{"Authorization", "Bearer tok"}, {"X-Tulvo-Script", "script-tok"}});
  server::Scripts().Remove("script-tok");
  projects::LiveScripts() = nullptr;
  EXPECT_EQ(r.result_int(), 200);
  json line = auditLines().back();
  EXPECT_EQ(line["by"], "script");
  EXPECT_EQ(line["run"], "r1");
  EXPECT_EQ(line["timeline"], tl) << "the script's own timeline";
  EXPECT_EQ(line["args"], json({{"what", "frame"}}));
  EXPECT_TRUE(stepsOf("r1").empty()) << "a script's calls show in its own output";
}

}  // namespace
}  // namespace tulvo::tools
