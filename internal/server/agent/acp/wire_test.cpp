#include "internal/server/agent/acp/wire.h"

#include <gtest/gtest.h>

namespace tulvo::acp {
namespace {

TEST(Decode, TellsAnswersFromRequestsAndSkipsWhatDoesNotDecode) {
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
  auto err = Decode(nlohmann::json::parse(R"({"id":3,"error":{"code":-32000,"message":"no"}})"));
  ASSERT_TRUE(err && err->error);
  EXPECT_EQ(err->error->code, -32000);
  EXPECT_EQ(err->error->message, "no");
}

TEST(ReadCaps, ReadsTheThreeCapabilitiesAndRefusesAnAnswerOfAnotherShape) {
  auto all = ReadCaps(nlohmann::json::parse(
      R"({"agentCapabilities":{"loadSession":true,"mcpCapabilities":{"http":true},
          "promptCapabilities":{"image":true}},"protocolVersion":7})"));
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->loadSession && all->mcpHTTP && all->images);
  auto none = ReadCaps(nlohmann::json::object());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->loadSession || none->mcpHTTP || none->images);
  EXPECT_FALSE(ReadCaps(nlohmann::json::parse(R"({"agentCapabilities":{"loadSession":"yes"}})")));
  EXPECT_FALSE(ReadCaps(nlohmann::json::parse("[]")));
}

}  // namespace
}  // namespace tulvo::acp
