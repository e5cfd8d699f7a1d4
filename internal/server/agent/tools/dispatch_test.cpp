/*
 * Runs tool calls through RunTool and CallTool on a fixture server and checks what they leave
 * behind: the envelope, the run's steps and the audit lines, which come back in call order. Where
 * a card is involved, the call blocks on a thread of its own while the test plays the artist and
 * answers it. The last two tests need no server and check ImageItem and Actionable on plain
 * values.
 */
#include "internal/server/agent/tools/dispatch.h"

#include <gtest/gtest.h>

#include "internal/server/agent/runs/cards_fixture_test.h"
#include "internal/server/agent/tools/mcp_fixture_test.h"
#include "internal/server/oprun/real_runners_test.h"

namespace tulvo::tools {
namespace {

using testing::json;

struct Dispatch : testing::McpFixture {
  server::ToolCtx agent() { return {.Run = "r1", .Timeline = tl}; }
};

// Empty text, null and {} all count as no arguments, so they get as far as inspect's own refusal.
// An array, a string or cut-off JSON is refused before that.
TEST_F(Dispatch, ArgumentsDecodeIntoOneObjectOrTheCallFails) {
  struct Case {
    std::string raw;
    std::string error;  // the envelope's, from its start
  } cases[] = {
      {"", "inspect reads what="},     {"null", "inspect reads what="},
      {"{}", "inspect reads what="},   {"[1,2]", "bad arguments: "},
      {"\"text\"", "bad arguments: "}, {"{\"what\":", "bad arguments: "},
  };
  for (const Case& c : cases) {
    ToolAnswer a = RunTool(s, "inspect", c.raw, agent());
    EXPECT_EQ(a.Envelope["status"], "error") << c.raw;
    EXPECT_TRUE(a.Envelope["error"].get<std::string>().starts_with(c.error))
        << c.raw << " " << a.Envelope;
  }
  // Every call leaves one line, and the arguments as they came.
  std::vector<json> audit = auditLines();
  ASSERT_EQ(audit.size(), std::size(cases));
  // The first two calls, with empty text and null, have nothing to log, so the key is left out.
  // The refused array is still logged whole.
  EXPECT_FALSE(audit[0].contains("args"));
  EXPECT_FALSE(audit[1].contains("args"));
  EXPECT_EQ(audit[3]["args"], json::parse("[1,2]"));
  EXPECT_EQ(audit[2]["timeline"], tl);
  EXPECT_EQ(audit[2]["status"], "error");
}

// An empty timeline argument counts as not given, so the second call falls back to the context's.
TEST_F(Dispatch, TheCallsTimelineIsItsArgumentElseTheContexts) {
  (void)RunTool(s, "inspect", R"({"timeline":"tl-other"})", agent());
  (void)RunTool(s, "inspect", R"({"timeline":""})", agent());
  std::vector<json> audit = auditLines();
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0]["timeline"], "tl-other");
  EXPECT_EQ(audit[1]["timeline"], tl);
}

// The step's text is the envelope's error behind "Couldn't: ". A token keeps a script's failure
// out of the steps even though the call names the run.
TEST_F(Dispatch, AFailureLeavesOneStepAndOneAuditLineByWhoCalled) {
  (void)RunTool(s, "edit", "{}", agent());
  ASSERT_EQ(stepsOf("r1").size(), 1u);
  EXPECT_EQ(stepsOf("r1")[0].text, "Couldn't: no ops");
  EXPECT_EQ(stepsOf("r1")[0].tool, "edit");
  // A script's call of the same run and the app's call leave no step.
  (void)RunTool(s, "edit", "{}", {.Run = "r1", .Token = "script-token", .By = "script"});
  (void)RunTool(s, "edit", "{}", {.By = "api"});
  EXPECT_EQ(stepsOf("r1").size(), 1u);
  std::vector<json> audit = auditLines();
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[0]["by"], "agent");
  EXPECT_EQ(audit[1]["by"], "script");
  EXPECT_EQ(audit[2]["by"], "api");
  EXPECT_FALSE(audit[2].contains("run"));
  for (const json& line : audit)
    EXPECT_TRUE(line["execution_id"].get<std::string>().starts_with("x"));

  // Arguments past 16 KiB are logged as their length.
  const std::string big = R"({"what":")" + std::string(20000, 'a') + R"("})";
  (void)RunTool(s, "inspect", big, agent());
  // The JSON around the 20000 letters adds 9 + 2 characters, so the logged text is "20011 bytes".
  EXPECT_EQ(auditLines().back()["args"], std::to_string(big.size()) + " bytes");
}

// Calls 10, 20 and 30 are keeps, 15 and 30 are the fifteenths. The keep at 10 doesn't restart the
// count, or 25 would be due instead of 15, and failed calls count like others.
TEST_F(Dispatch, TheWorkingRulesComeBackOnEveryFifteenthCallAndEveryKeep) {
  std::vector<int> due;
  for (int i = 1; i <= 30; ++i) {
    json r = json::parse(CallTool(s, i % 10 == 0 ? "keep" : "inspect", "{}", agent()));
    if (r["structuredContent"].contains("reminder")) due.push_back(i);
    EXPECT_EQ(r["isError"], true);
    ASSERT_EQ(r["content"].size(), 1u);
    EXPECT_EQ(r["content"][0]["type"], "text");
  }
  EXPECT_EQ(due, (std::vector<int>{10, 15, 20, 30}));
}

// The handler's "no ops" shows that the call went on once the card was answered. Although the
// answer is allow_once, the second edit asks nothing.
TEST_F(Dispatch, APlanRunsFirstChangeWaitsOnThePlan) {
  addRun("r3", "t3", "running", true);
  const server::ToolCtx planned{.Run = "r3", .Timeline = tl};
  auto edit = std::async(std::launch::async, [&] { return RunTool(s, "edit", "{}", planned); });
  EXPECT_EQ(answerCard("r3", "allow_once"), "Ready to change the timeline");
  EXPECT_EQ(edit.get().Envelope["error"], "no ops");
  (void)RunTool(s, "edit", "{}", planned);
  EXPECT_EQ(cardsShown("r3"), 1) << "the plan stays approved for the run";
}

using oprun::testing::RealRunners;

TEST_F(Dispatch, AnAskingToolAsksAboutTheOpItsArgumentNamesWhenThatOpRunsHere) {
  RealRunners runners;
  // Calls askFirst directly, so only the asking is tested and no handler runs.
  auto ask = [&](const std::string& tool, json args) {
    const ToolCall call{.S = s, .Ctx = agent(), .Name = tool, .A = args, .Raw = args.dump()};
    return askFirst(s, call, *ToolByName(tool));
  };
  auto import = std::async(std::launch::async, [&] { return ask("import", {{"kind", "media"}}); });
  const std::string card = answerCard("r1", "reject_once");
  EXPECT_TRUE(card.starts_with("media.import: ")) << card;
  EXPECT_NE(card.find(R"({"kind":"media"})"), std::string::npos) << card;
  EXPECT_EQ(import.get().error().message(), "the artist did not allow import");

  EXPECT_TRUE(ask("import", {{"kind", "nothing-like-it"}})) << "the handler refuses it";
  // Nobody answers a card from here on, so the asks get a time limit in case one is shown by
  // mistake.
  runs::testing::AskTimeoutEnv bounded("2");
  // An op nothing here runs is refused before its card.
  for (const char* op : {"deliver.render", "deliver.cancel"}) server::OpRunners().erase(op);
  EXPECT_EQ(ask("deliver", {{"what", "render"}}).error().message(),
            "deliver.render has nothing to run it here");
  EXPECT_EQ(ask("deliver", {{"what", "cancel"}}).error().message(),
            "deliver.cancel has nothing to run it here");
  // A draft op runs without a card.
  EXPECT_TRUE(ask("import", {{"kind", "sfx"}}));
  // The one card is media.import's: the unknown kind, both deliver calls and the sfx import added
  // none.
  EXPECT_EQ(cardsShown("r1"), 1);
}

// The length is given because only the first six bytes of the PNG signature are wanted; they
// encode to eight base64 characters without padding. The bare letters "PNG" lack the leading 0x89
// byte and so count as JPEG.
TEST(ToolAnswers, AnImageIsPngByItsBytesElseJpeg) {
  json png = json::parse(ImageItem(std::string("\x89PNG\r\n", 6)));
  EXPECT_EQ(png["type"], "image");
  EXPECT_EQ(png["mimeType"], "image/png");
  EXPECT_EQ(png["data"], "iVBORw0K");
  EXPECT_EQ(json::parse(ImageItem("\xff\xd8\xff"))["mimeType"], "image/jpeg");
  EXPECT_EQ(json::parse(ImageItem("PNG"))["mimeType"], "image/jpeg");
}

// Both the kind and the missing hint matter: a deadline with a hint keeps its own message, and an
// error of another kind is left alone.
TEST(ToolAnswers, ADeadlineWithoutAHintTellsTheAgentWhatToDo) {
  auto slow = Actionable("look", errs::Error(errs::Kind::deadline, "ffmpeg gave no answer"));
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->message(), "look took too long and stopped");
  EXPECT_TRUE(slow->hint().starts_with("motion clips and effects draw slowly"));
  auto hinted = Actionable("look", errs::Hinted(errs::Error(errs::Kind::deadline, "slow"), "wait"));
  EXPECT_EQ(hinted->message(), "slow");
  EXPECT_EQ(Actionable("look", errs::Error("other"))->message(), "other");
  EXPECT_FALSE(Actionable("look", std::nullopt));
}

}  // namespace
}  // namespace tulvo::tools
