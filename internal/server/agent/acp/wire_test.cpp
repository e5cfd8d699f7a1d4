/*
 * Feeds literal JSON to Decode, ErrorText and ReadCaps and checks both the values read and the
 * shapes refused. The table tests run each row through the same calls and print its JSON on a
 * failure, so a new case needs only a new row.
 */
#include "internal/server/agent/acp/wire.h"

#include <gtest/gtest.h>

namespace tulvo::acp {
namespace {

TEST(Decode, TellsAnswersFromRequestsAndSkipsWhatDoesNotDecode) {
  // fromAgent is compared only for lines that decode; in the other rows its false is a filler.
  struct Case {
    const char* line;
    bool decodes;
    bool fromAgent;
  };
  const Case cases[] = {
      {"[1,2]", false, false},
      {R"({"jsonrpc":"2.0","id":3,"result":{"stopReason":"end_turn"}})", true, false},
      {R"({"id":3,"error":{"code":-32000,"message":"no"}})", true, false},
      // An answer's id must be a whole number: a text id answers nobody.
      {R"({"id":"3","result":{}})", false, false},
      {R"({"id":3,"error":"no"})", false, false},
      {R"({"id":"q","method":"fs/read_text_file","params":{}})", true, true},
      {R"({"method":"session/update","params":{}})", true, true},
      {R"({"id":1,"method":5})", false, false},
  };
  for (const Case& c : cases) {
    auto in = Decode(nlohmann::json::parse(c.line));
    ASSERT_EQ(in.has_value(), c.decodes) << c.line;
    if (in) {
      EXPECT_EQ(in->fromAgent(), c.fromAgent) << c.line;
    }
  }
  // The table checks only whether a line decodes and who sent it, so the error's own fields are
  // checked here on one of its rows.
  auto err = Decode(nlohmann::json::parse(R"({"id":3,"error":{"code":-32000,"message":"no"}})"));
  ASSERT_TRUE(err && err->error);
  EXPECT_EQ(err->error->code, -32000);
  EXPECT_EQ(err->error->message, "no");
}

TEST(Decode, AnErrorsTextCarriesTheDetailsItsAgentGave) {
  // The rows take different ways through readErr and ErrorText: -32000 is not the code that goes
  // with "Internal error", so both texts stay; a bare text as data, or details of 5, is ignored;
  // "Failed: sign in" already ends with its details and is not extended.
  const std::pair<const char*, const char*> cases[] = {
      // The protocol's word for its code is left out: the details say the cause.
      {R"({"code":-32603,"message":"Internal error","data":{"details":"quota ran out"}})",
       "quota ran out"},
      {R"({"code":-32000,"message":"Internal error","data":{"details":"quota ran out"}})",
       "Internal error: quota ran out"},
      {R"({"code":-32603,"message":"Internal error","data":"quota ran out"})", "Internal error"},
      {R"({"code":-32603,"message":"Internal error","data":{"details":5}})", "Internal error"},
      {R"({"code":-32000,"message":"Failed: sign in","data":{"details":"sign in"}})",
       "Failed: sign in"},
      {R"({"code":-32603,"data":{"details":"quota ran out"}})", "quota ran out"},
  };
  for (const auto& [error, want] : cases) {
    // Wrapped as an answer with the id 3, so that the error passes through Decode first.
    auto in = Decode(nlohmann::json::parse(std::string(R"({"id":3,"error":)") + error + "}"));
    ASSERT_TRUE(in && in->error) << error;
    EXPECT_EQ(ErrorText(*in->error), want) << error;
  }
}

TEST(ReadCaps, ReadsTheThreeCapabilitiesAndRefusesAnAnswerOfAnotherShape) {
  auto all = ReadCaps(nlohmann::json::parse(
      R"({"agentCapabilities":{"loadSession":true,"mcpCapabilities":{"http":true},
          "promptCapabilities":{"image":true}},"protocolVersion":7})"));
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->loadSession && all->mcpHTTP && all->images);
  // An empty object is a valid answer that offers nothing, unlike the wrong types below.
  auto none = ReadCaps(nlohmann::json::object());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->loadSession || none->mcpHTTP || none->images);
  EXPECT_FALSE(ReadCaps(nlohmann::json::parse(R"({"agentCapabilities":{"loadSession":"yes"}})")));
  EXPECT_FALSE(ReadCaps(nlohmann::json::parse("[]")));
}

TEST(ReadCaps, ListsTheWaysToSignInThatHaveAnId) {
  auto caps = ReadCaps(nlohmann::json::parse(
      R"({"authMethods":[{"id":"key","name":"Use a key","description":"Set KEY"},
          {"name":"no id"},"text",{"id":"browser"}]})"));
  ASSERT_TRUE(caps);
  // Two of the four entries remain: the one without an id and the bare text are skipped. The size
  // is asserted first because the next lines index the list.
  ASSERT_EQ(caps->authMethods.size(), 2u);
  EXPECT_EQ(caps->authMethods[0].name, "Use a key");
  EXPECT_EQ(caps->authMethods[0].description, "Set KEY");
  EXPECT_EQ(caps->authMethods[1].id, "browser");
  EXPECT_TRUE(ReadCaps(nlohmann::json::parse(R"({"authMethods":{}})"))->authMethods.empty())
      << "a list of another shape lists none and spoils nothing else";
}

}  // namespace
}  // namespace tulvo::acp
