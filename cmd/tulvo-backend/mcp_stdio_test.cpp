// The built tulvo-backend's mcp-stdio bridge: driven by the official MCP
// client over standard input and output against a thread's real endpoint,
// and line by line against a stand-in endpoint that shows what it was sent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/osproc/run.h"
#include "internal/server/agent/tools/mcp_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/testdir/loopback.h"

extern char** environ;

namespace tulvo::backend {
namespace {

using nlohmann::json;

struct Bridged {
  std::string out, err;
  errs::Status status;
};

// One run of the bridge with the input on its standard input; the token in
// TULVO_TOKEN when given, else none there at all.
Bridged bridge(const std::string& url, std::string_view input,
               const std::optional<std::string>& token, std::vector<std::string> more = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("TULVO_TOKEN=")) env.emplace_back(*e);
  if (token) env.push_back("TULVO_TOKEN=" + *token);
  std::vector<std::string> args{"mcp-stdio", url};
  args.insert(args.end(), more.begin(), more.end());
  osproc::Command cmd{.program = TULVO_PROGRAM, .args = args, .env = env};
  Bridged b;
  b.status = osproc::Stream(
      {}, std::chrono::seconds(60), cmd, [&](std::string_view s) { b.out += s; },
      [&](std::string_view s) { b.err += s; }, {.input = input});
  return b;
}

struct McpStdio : tools::testing::McpFixture {};

TEST_F(McpStdio, TheOfficialStdioClientReachesTheThreadsToolsThroughTheBridge) {
  json steps = json::array({{{"do", "hello"}},
                            {{"do", "list"}},
                            {{"do", "ping"}},
                            {{"do", "call"}, {"name", "Look"}, {"progress", true}}});
  std::vector<json> got = client(steps, "", "", TULVO_PROGRAM);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0]["ok"]["server"]["name"], "editor") << got[0];
  EXPECT_EQ(got[1]["ok"]["tools"].size(), 8u) << got[1];
  EXPECT_EQ(got[2]["ok"], json::object()) << got[2];
  // Asked with progress, the call is still answered plainly: the bridge
  // never asks for an event stream.
  EXPECT_EQ(got[3]["ok"]["result"]["structuredContent"]["error"], "no tool Look") << got[3];
  EXPECT_EQ(got[3]["ok"]["progress"], json::array());
  ASSERT_EQ(auditLines().size(), 1u);
  EXPECT_EQ(auditLines()[0]["run"], "r1");

  // Without the thread's token the endpoint's refusal is the answer line.
  const std::string url = "http://127.0.0.1:" + std::to_string(srv->Port()) + mcpPath();
  Bridged refused = bridge(url, R"({"id":1,"method":"ping"})", std::nullopt);
  EXPECT_TRUE(refused.status) << refused.err;
  EXPECT_EQ(refused.out.find('\n'), refused.out.size() - 1) << refused.out;
  // An empty line is posted as it is, and the parse error comes back.
  Bridged empty = bridge(url, "\n", threadToken("p1", "t1"));
  EXPECT_EQ(json::parse(empty.out)["error"]["code"], -32700) << empty.out;
}

// What the stand-in endpoint was sent.
struct Sent {
  std::string body, contentType, authorization;
  bool accept = false, authorized = false;
};

struct StandIn {
  std::mutex mu;
  std::vector<Sent> sent;
  server::testing::Served srv{server::Service([this](server::Response& res, server::Request& req) {
    std::string body = req.msg.body();
    {
      std::lock_guard lock(mu);
      sent.push_back({.body = body,
                      .contentType = std::string(req.Header("Content-Type")),
                      .authorization = std::string(req.Header("Authorization")),
                      .accept = req.msg.find("Accept") != req.msg.end(),
                      .authorized = req.msg.find("Authorization") != req.msg.end()});
    }
    // A notice, an answer of white space alone, else the body back with
    // white space around it.
    if (body.starts_with("notice")) {
      res.result(202);
    } else if (body == "blank") {
      res.body() = " \r\n\t\n";
    } else {
      res.body() = "\n  answer:" + body + " \n\n";
    }
  })};
  std::string url() { return "http://127.0.0.1:" + std::to_string(srv.Port()) + "/mcp/t1"; }
};

TEST(McpStdioLines, EachLineIsPostedAsItIsAndEachAnswerWithABodyIsOneTrimmedLine) {
  for (const std::optional<std::string>& token :
       {std::optional<std::string>("thread-tok"), std::optional<std::string>(""),
        std::optional<std::string>()}) {
    StandIn endpoint;
    // What follows the URL is not looked at, flags included.
    Bridged b = bridge(endpoint.url(), "first\r\n\nnotice 1\nblank\n{\"id\":2}\nlast no LF", token,
                       {"-no-such-flag", "-data"});
    EXPECT_TRUE(b.status) << b.status.error().message() << b.err;
    EXPECT_EQ(b.out, "answer:first\nanswer:\nanswer:{\"id\":2}\nanswer:last no LF\n");
    EXPECT_EQ(b.err, "");
    std::vector<std::string> bodies;
    for (const Sent& s : endpoint.sent) {
      bodies.push_back(s.body);
      EXPECT_EQ(s.contentType, "application/json");
      EXPECT_FALSE(s.accept) << "no Accept, so never an event stream";
      const bool given = token && !token->empty();
      EXPECT_EQ(s.authorized, given);
      if (given) {
        EXPECT_EQ(s.authorization, "Bearer " + *token);
      }
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "", "notice 1", "blank", "{\"id\":2}",
                                                "last no LF"}));
  }
}

TEST(McpStdioLines, AFailedExchangeIsOneErrorLineAndTheNextLineStillGoes) {
  StandIn endpoint;
  const std::string unreachable =
      "http://127.0.0.1:" + std::to_string(testdir::FreePort()) + "/mcp/t1";
  struct Case {
    std::string url, input;
    std::size_t errors;
    std::string out;
  } cases[] = {
      {unreachable, "one\ntwo\n", 2, ""},
      {"no url at all", "one\n", 1, ""},
      {endpoint.url(), "", 0, ""},  // input closed at once: nothing is posted
  };
  for (const Case& c : cases) {
    Bridged b = bridge(c.url, c.input, "tok");
    EXPECT_TRUE(b.status) << c.url << ": " << b.status.error().message();
    EXPECT_EQ(b.out, c.out) << c.url;
    EXPECT_EQ(std::count(b.err.begin(), b.err.end(), '\n'), long(c.errors)) << c.url << b.err;
  }
  EXPECT_TRUE(endpoint.sent.empty());
}

}  // namespace
}  // namespace tulvo::backend
