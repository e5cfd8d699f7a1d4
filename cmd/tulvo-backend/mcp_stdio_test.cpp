// The built tulvo-backend's mcp-stdio bridge: driven by the official MCP
// client over standard input and output against a thread's real endpoint,
// and line by line against a stand-in endpoint that shows what it was sent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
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
// TULVO_TOKEN when given, else none there at all, and the wait for an answer
// the default unless the extra environment sets it.
Bridged bridge(const std::string& url, std::string_view input,
               const std::optional<std::string>& token, std::vector<std::string> more = {},
               std::vector<std::string> extraEnv = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view v(*e); !v.starts_with("TULVO_TOKEN=") && !v.starts_with("TULVO_MCP_"))
      env.emplace_back(v);
  if (token) env.push_back("TULVO_TOKEN=" + *token);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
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

  // Without the thread's token the endpoint's plain-text refusal comes back
  // as an error under the request's id, saying what the endpoint answered.
  const std::string url = "http://127.0.0.1:" + std::to_string(srv->Port()) + mcpPath();
  Bridged refused = bridge(url, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", std::nullopt);
  EXPECT_TRUE(refused.status) << refused.err;
  ASSERT_EQ(refused.out.find('\n'), refused.out.size() - 1) << refused.out;
  json answer = json::parse(refused.out);
  EXPECT_EQ(answer["id"], 1) << answer;
  const std::string said = answer["error"]["message"];
  EXPECT_NE(said.find("answered 401"), std::string::npos) << said;
  EXPECT_NE(said.find("wants its token"), std::string::npos) << said;
  // An empty line is posted as it is, and the parse error comes back.
  Bridged empty = bridge(url, "\n", threadToken("p1", "t1"));
  EXPECT_EQ(json::parse(empty.out)["error"]["code"], -32700) << empty.out;
}

// What the stand-in endpoint was sent.
struct Sent {
  std::string body, contentType, authorization;
  bool accept = false, authorized = false;
};

// The stand-in's JSON-RPC answer to a body: the body itself as the result.
std::string echoed(std::string_view body) {
  return json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"result", body}}.dump();
}

struct StandIn {
  std::mutex mu;
  std::condition_variable released;
  bool ending = false;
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
    json msg = json::parse(body, nullptr, false);
    const std::string method = msg.is_object() ? msg.value("method", "") : "";
    // What an endpoint that is not the editor's, or is in a bad way, answers.
    if (method == "page401") {
      res.result(401);
      res.set(server::http::field::content_type, "text/html; charset=utf-8");
      res.body() =
          "<html><head><title>401 Unauthorized</title></head>\n<body><h1>Unauthorized"
          "</h1><p>Not good: " +
          std::string(req.Header("Authorization")) + "</p></body></html>";
    } else if (method == "long500") {
      res.result(500);
      res.body() = std::string(5000, 'x');
    } else if (method == "cut") {
      res.body() = R"({"jsonrpc":"2.0","id":)";
    } else if (method == "empty") {
      res.body().clear();
    } else if (method == "notrpc") {
      res.body() = R"({"ok":true})";
    } else if (method == "rpc400") {
      res.result(400);
      res.body() = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"old"}})";
    } else if (method == "hang") {
      std::unique_lock lock(mu);
      released.wait_for(lock, std::chrono::seconds(30), [&] { return ending; });
    } else if (body.starts_with("notice")) {
      // A notice, an answer of white space alone, else the body back with
      // white space around it.
      res.result(202);
    } else if (body == "blank") {
      res.body() = " \r\n\t\n";
    } else {
      res.body() = "\n  " + echoed(body) + " \n\n";
    }
  })};
  ~StandIn() {
    {
      std::lock_guard lock(mu);
      ending = true;
    }
    released.notify_all();
  }
  std::string url() { return "http://127.0.0.1:" + std::to_string(srv.Port()) + "/mcp/t1"; }
};

std::vector<json> linesOf(std::string_view out) {
  std::vector<json> lines;
  for (std::size_t lf; (lf = out.find('\n')) != std::string_view::npos; out.remove_prefix(lf + 1))
    lines.push_back(json::parse(out.substr(0, lf), nullptr, false));
  EXPECT_EQ(out, "") << "every answer ends in a line feed";
  return lines;
}

TEST(McpStdioLines, EachLineIsPostedAsItIsAndEachAnswerWithABodyIsOneTrimmedLine) {
  for (const std::optional<std::string>& token :
       {std::optional<std::string>("thread-tok"), std::optional<std::string>(""),
        std::optional<std::string>()}) {
    StandIn endpoint;
    // What follows the URL is not looked at, flags included.
    Bridged b = bridge(endpoint.url(), "first\r\n\nnotice 1\nblank\n{\"id\":2}\nlast no LF", token,
                       {"-no-such-flag", "-data"});
    EXPECT_TRUE(b.status) << b.status.error().message() << b.err;
    EXPECT_EQ(b.out, echoed("first") + "\n" + echoed("") + "\n" + echoed("{\"id\":2}") + "\n" +
                         echoed("last no LF") + "\n");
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

TEST(McpStdioLines, AnAnswerThatIsNoJsonRpcMessageIsAnErrorUnderTheRequestsId) {
  StandIn endpoint;
  const std::string token = "secret-thread-token";
  const std::string pad(9 << 20, 'a');
  struct Case {
    std::string line;
    json id;
    std::vector<std::string> says;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"page401"})",
       1,
       {"answered 401 with no JSON-RPC message: 401 Unauthorized Unauthorized Not good: Bearer …"}},
      {R"({"jsonrpc":"2.0","id":"s-2","method":"long500"})",
       "s-2",
       {"answered 500", std::string(200, 'x') + "…"}},
      {R"({"id":3,"jsonrpc":"2.0","method":"cut"})",
       3,
       {R"(answered 200 with no JSON-RPC message: {"jsonrpc":"2.0","id":)"}},
      {R"({"jsonrpc":"2.0","id":4,"method":"empty"})",
       4,
       {"answered 200 with no JSON-RPC message and no body"}},
      {R"({"jsonrpc":"2.0","id":5,"method":"notrpc"})",
       5,
       {R"(answered 200 with no JSON-RPC message: {"ok":true})"}},
      // Past the listener's body limit: its own refusal, before any handler.
      {R"({"jsonrpc":"2.0","id":6,"method":"x","params":{"pad":")" + pad + R"("}})",
       6,
       {"answered 413 with no JSON-RPC message: request body too large"}},
  };
  std::string input;
  for (const Case& c : cases) input += c.line + "\n";
  // A JSON-RPC error is the endpoint's answer whatever its status; a
  // notification waits for no answer, so a refused one is told on standard
  // error and a taken one not at all.
  input += R"({"jsonrpc":"2.0","id":7,"method":"rpc400"})"
           "\n"
           R"({"jsonrpc":"2.0","method":"page401"})"
           "\n"
           R"({"jsonrpc":"2.0","method":"empty"})"
           "\n";
  Bridged b = bridge(endpoint.url(), input, token);
  EXPECT_TRUE(b.status) << b.status.error().message() << b.err;
  std::vector<json> lines = linesOf(b.out);
  ASSERT_EQ(lines.size(), std::size(cases) + 1) << b.out.substr(0, 4000);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const json& got = lines[i];
    EXPECT_EQ(got["jsonrpc"], "2.0");
    EXPECT_EQ(got["id"], cases[i].id) << got;
    EXPECT_EQ(got["error"]["code"], -32603) << got;
    const std::string said = got["error"].value("message", "");
    for (const std::string& words : cases[i].says)
      EXPECT_NE(said.find(words), std::string::npos) << said << "\n wants: " << words;
    EXPECT_EQ(said.find(token), std::string::npos) << said;
    EXPECT_LT(said.size(), 400u) << "clipped";
  }
  EXPECT_EQ(lines.back(),
            json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"old"}})"));
  EXPECT_EQ(std::count(b.err.begin(), b.err.end(), '\n'), 1) << b.err;
  EXPECT_NE(b.err.find("answered 401"), std::string::npos) << b.err;
  EXPECT_EQ(b.err.find(token), std::string::npos) << b.err;
}

TEST(McpStdioLines, ARequestLeftUnansweredIsAnErrorOnceTheTimeIsUpAndTheNextLineGoes) {
  StandIn endpoint;
  const auto began = std::chrono::steady_clock::now();
  Bridged b = bridge(endpoint.url(),
                     R"({"jsonrpc":"2.0","id":1,"method":"hang"})"
                     "\n"
                     R"({"jsonrpc":"2.0","method":"hang"})"
                     "\n"
                     R"({"jsonrpc":"2.0","id":2,"method":"echo"})"
                     "\n",
                     "tok", {}, {"TULVO_MCP_TIMEOUT=1"});
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_TRUE(b.status) << b.status.error().message() << b.err;
  std::vector<json> lines = linesOf(b.out);
  ASSERT_EQ(lines.size(), 2u) << b.out;
  EXPECT_EQ(lines[0], json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,
                                      "message":"the endpoint gave no answer within 1 s"}})"));
  EXPECT_EQ(lines[1]["result"], R"({"jsonrpc":"2.0","id":2,"method":"echo"})");
  // The notification's wait is told where no answer is awaited.
  EXPECT_EQ(b.err, "the endpoint gave no answer within 1 s\n");
  EXPECT_GE(took, std::chrono::seconds(2));
  EXPECT_LT(took, std::chrono::seconds(20));
}

TEST(McpStdioLines, ALineOverTheLimitIsAnsweredUnderItsIdOrEndsTheBridgeSayingWhy) {
  constexpr std::size_t limit = 64 << 20;
  // A line of exactly the limit is posted (and refused by the listener);
  // one byte more never is.
  auto line = [&](std::string_view head, std::string_view tail, std::size_t size) {
    return std::string(head) + std::string(size - head.size() - tail.size(), 'a') +
           std::string(tail) + "\n";
  };
  const std::string echo = R"({"jsonrpc":"2.0","id":9,"method":"echo"})";
  {
    StandIn endpoint;
    Bridged b = bridge(
        endpoint.url(),
        line(R"({"jsonrpc":"2.0","id":7,"params":{"pad":")", R"("}})", limit) +
            line(R"({"jsonrpc":"2.0","id":8,"params":{"pad":")", R"("}})", limit + 1) + echo + "\n",
        "tok");
    EXPECT_TRUE(b.status) << b.status.error().message() << b.err;
    std::vector<json> lines = linesOf(b.out);
    ASSERT_EQ(lines.size(), 3u) << b.out.substr(0, 4000);
    EXPECT_EQ(lines[0]["id"], 7);
    EXPECT_NE(lines[0]["error"].value("message", "").find("answered 413"), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], json::parse(R"({"jsonrpc":"2.0","id":8,"error":{"code":-32600,
                           "message":"a message over 64 MiB, the most the bridge takes"}})"));
    EXPECT_EQ(lines[2]["result"], echo);
    EXPECT_EQ(b.err, "");
    ASSERT_EQ(endpoint.sent.size(), 1u) << "the 64 MiB line is refused unread";
    EXPECT_EQ(endpoint.sent[0].body, echo);
  }
  {
    // The id only after the limit: nothing can answer the line, and the
    // agent must not wait for it.
    constexpr std::string_view kIdLast = R"("},"id":8})";
    StandIn endpoint;
    Bridged b =
        bridge(endpoint.url(),
               line(R"({"jsonrpc":"2.0","params":{"pad":")", kIdLast, limit + kIdLast.size()) +
                   echo + "\n",
               "tok");
    ASSERT_FALSE(b.status);
    EXPECT_EQ(b.status.error().message(), "exit status 1");
    EXPECT_EQ(b.out, "");
    EXPECT_EQ(b.err,
              "a message over 64 MiB, the most the bridge takes, gives no id to answer: the "
              "bridge ends\n");
    EXPECT_TRUE(endpoint.sent.empty());
  }
}

}  // namespace
}  // namespace tulvo::backend
