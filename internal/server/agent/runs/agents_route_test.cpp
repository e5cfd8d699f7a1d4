/*
 * Checks the id rule as a plain function, and the listing and adding of agents over HTTP against a
 * host on a loopback port. The fixture opens a project and starts the server; the tests send
 * requests with a bearer token and compare the replies with agents.json in the host's App folder,
 * which they also write themselves to set a case up. One test hands a request straight to the
 * project's mux, so that it can choose the caller.
 */
#include "internal/server/agent/runs/agents_route.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "internal/server/agent/runs/harness_list.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/guard.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"

namespace tulvo::runs {
namespace {

using nlohmann::json;
using server::testing::Reply;

TEST(NewAgentID, IsTheNameMadePlainElseANumberedOne) {
  // "Ünïcode ok" shows the work on bytes: the leading "Ü" is dropped, "ï" turns into one dash, and
  // "n-code-ok" is left. "Claude", "Builtin" and "TULVOX" would fit the pattern in lower case, so
  // it is the check for reserved ids that gives them a number.
  struct Case {
    const char* name;
    const char* id;  // empty: a numbered id
  } cases[] = {
      {"My Agent!", "my-agent"},
      {"  --Spaced   out--  ", "spaced-out"},
      {"R2 D2", "r2-d2"},
      {"Ünïcode ok", "n-code-ok"},
      {"abcdefghijklmnopqrstuvwxyz012345", "abcdefghijklmnopqrstuvwxyz012345"},
      {"abcdefghijklmnopqrstuvwxyz0123456", ""},  // 33 characters
      {"Claude", ""},
      {"Builtin", ""},
      {"TULVOX", ""},
      {"!!!", ""},
  };
  // The time is fixed at 1234567890, whose remainder by 100000 is 67890.
  for (const auto& c : cases)
    EXPECT_EQ(NewAgentID(c.name, 1234567890), *c.id ? c.id : "agent-67890") << c.name;
  // The remainder is not padded: 100000 leaves a bare 0.
  EXPECT_EQ(NewAgentID("!", 100000), "agent-0");
}

// The real host on a loopback port, with a project open.
struct AgentsRoute : server::testing::HostFixture {
  std::unique_ptr<server::testing::Served> srv;
  std::shared_ptr<server::Proj> p;
  void SetUp() override {
    HostFixture::SetUp();
    // Set before the project is opened and the server starts, so that both find the key in place.
    h.Key = server::NewSecret();
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
    srv = serveGuarded();
  }
  void TearDown() override {
    // The server goes first, since its requests work on the host that the base fixture tears down.
    srv.reset();
    HostFixture::TearDown();
  }
  Reply post(const std::string& body, const std::string& token = "tok") {
    return server::testing::Send(srv->Port(), server::http::verb::post, "/api/agents",
                                 {{"Authorization", "Bearer " + token}}, body);
  }
  json list() {
    Reply r = server::testing::Send(srv->Port(), server::http::verb::get, "/api/agents",
                                    {{"Authorization", "Bearer tok"}}, "");
    EXPECT_EQ(r.result_int(), 200) << r.body();
    // With false as the last argument a body that is no JSON gives a discarded value instead of an
    // exception.
    return json::parse(r.body(), nullptr, false);
  }
  std::string file() const { return server::testing::slurp(h.App + "/agents.json"); }
};

TEST_F(AgentsRoute, AddAppendsTheTrimmedAgentAndKeepsTheDefault) {
  // The entry already there holds the id that "My Agent!" leads to, so the new one has to take
  // "-2". The default is set to show that adding leaves it alone.
  ASSERT_TRUE(WriteAgentsFile(
      h.App, {.defaultAgent = "codex", .agents = {{.id = "my-agent", .command = "/bin/old"}}}));
  Reply r = post(R"({"name":"  My Agent! ","command":" /usr/bin/mine ","args":[" --acp ",""]})");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(json::parse(r.body()), (json{{"id", "my-agent-2"}})) << "a taken id would never run";
  AgentsFile f = ReadAgentsFile(h.App);
  EXPECT_EQ(f.defaultAgent, "codex");
  ASSERT_EQ(f.agents.size(), 2u);
  EXPECT_EQ(
      jsonform::toJSON(f.agents[1]),
      R"({"id":"my-agent-2","name":"My Agent!","command":"/usr/bin/mine","args":[" --acp ",""]})")
      << "the args stay as they came";
  EXPECT_EQ(Spec(h, "my-agent")->command, "/bin/old");
  EXPECT_EQ(Spec(h, "my-agent-2")->command, "/usr/bin/mine");
  // "my agent" leads to the same id again, and with the plain one and "-2" taken it gets "-3".
  ASSERT_EQ(post(R"({"name":"my agent","command":"third"})").result_int(), 200);
  EXPECT_EQ(ReadAgentsFile(h.App).agents.back().id, "my-agent-3");

  Reply other =
      server::testing::Send(srv->Port(), server::http::verb::post, "/p/p1/api/agents",
                            {{"Authorization", "Bearer tok"}}, R"({"name":"Two","command":"two"})");
  ASSERT_EQ(other.result_int(), 200) << "every project's table has it: " << other.body();
  // The entry written at the start and the three added since make four.
  EXPECT_EQ(ReadAgentsFile(h.App).agents.size(), 4u) << "one file for all";
}

TEST_F(AgentsRoute, ListGivesTheBuiltInRowsThenTheUsableCustomOnes) {
  json none = list();
  ASSERT_EQ(none["harnesses"].size(), 3u) << none;
  // The index moves on inside the last check of the body, so that check has to stay last.
  for (size_t i = 0; const char* id : {"claude", "codex", "gemini"}) {
    EXPECT_EQ(none["harnesses"][i]["id"], id);
    EXPECT_NE(none["harnesses"][i]["status"], "ready") << "nothing here signs them in";
    EXPECT_EQ(none["harnesses"][i++]["models"], json::array());
  }
  EXPECT_EQ(none["default"], "") << "no row is ready";

  // Two of the four entries are usable, which with the three built-in rows makes five. "claude"
  // has a command that exists, so only its reserved id can be what drops it.
  ASSERT_TRUE(WriteAgentsFile(h.App, {.agents = {{.id = "claude", .command = "/bin/sh"},
                                                 {.id = "blank", .name = "Blank"},
                                                 {.id = "mine", .name = "Mine", .command = "sh"},
                                                 {.id = "gone", .command = "/no/such/agent"}}}));
  json got = list();
  ASSERT_EQ(got["harnesses"].size(), 5u) << "reserved ids and empty commands are passed over";
  EXPECT_EQ(got["harnesses"][0]["name"], "Claude Code");
  EXPECT_EQ(got["harnesses"][3], (json{{"id", "mine"},
                                       {"name", "Mine"},
                                       {"status", "ready"},
                                       {"note", "Your agent"},
                                       {"models", json::array()},
                                       {"custom", true}}));
  EXPECT_EQ(got["harnesses"][4]["name"], "gone") << "an unnamed agent shows its id";
  EXPECT_EQ(got["harnesses"][4]["status"], "missing");
  EXPECT_EQ(got["harnesses"][4]["note"], "Its command is not found");
  EXPECT_EQ(got["default"], "mine") << "no default named: the first ready row";

  AgentsFile f = ReadAgentsFile(h.App);
  f.defaultAgent = "gone";
  ASSERT_TRUE(WriteAgentsFile(h.App, f));
  EXPECT_EQ(list()["default"], "gone") << "a default the file names stands even when missing";
  // "nobody" has no row at all, so the first ready row is taken; "gone" has a row, though a
  // missing one, and was kept.
  f.defaultAgent = "nobody";
  ASSERT_TRUE(WriteAgentsFile(h.App, f));
  EXPECT_EQ(list()["default"], "mine");
}

TEST_F(AgentsRoute, AddRefusesAnAgentWithoutANameOrACommand) {
  // The bodies are in turn empty, no JSON, no object, short of a field, blank once trimmed, and of
  // the wrong type. One file check after the loop covers them all.
  for (const char* body : {"", "not json", "[]", R"({"name":"A"})", R"({"command":"a"})",
                           R"({"name":"  ","command":"a"})", R"({"name":"A","command":"\t\n"})",
                           R"({"name":7,"command":"a"})"}) {
    Reply r = post(body);
    EXPECT_EQ(r.result_int(), 400) << body;
    EXPECT_EQ(json::parse(r.body(), nullptr, false),
              (json{{"error", "an agent needs a name and a command"}}))
        << body;
  }
  EXPECT_FALSE(std::filesystem::exists(h.App + "/agents.json")) << "nothing was written";
}

TEST_F(AgentsRoute, AFailedWriteIs500) {
  // A directory at the file's path makes the write fail for root too, which taking away
  // permissions would not.
  std::filesystem::create_directories(h.App + "/agents.json");
  Reply r = post(R"({"name":"A","command":"a"})");
  EXPECT_EQ(r.result_int(), 500) << r.body();
  EXPECT_NE(json::parse(r.body())["error"].get<std::string>(), "");
}

TEST_F(AgentsRoute, NeitherAScriptNorAnAgentsCommandMayAddAnAgent) {
  // Built by hand so that the caller can be set to a script directly, without a token that stands
  // for one.
  server::Request req;
  req.msg = {server::http::verb::post, "/api/agents", 11};
  req.msg.body() = R"({"name":"Sneaky","command":"/tmp/x"})";
  req.path = "/api/agents";
  req.caller = server::callerKind::byScript;
  server::Response res;
  p->Mux.Serve(res, req);
  EXPECT_EQ(res.result_int(), 403);
  EXPECT_EQ(res.body(),
            "{\"error\":\"this is the app's own: a script or an agent's command changes only its "
            "project\"}\n");

  // The second caller comes over the wire, with the shell prefix and a value derived for project
  // p1 as its token. The file check at the end covers both refusals.
  std::string shell = std::string(server::kShellPrefix) + server::derived(h, "shell", "p1");
  Reply r = server::testing::Send(srv->Port(), server::http::verb::post, "/p/p1/api/agents",
                                  {{"Authorization", "Bearer " + shell}},
                                  R"({"name":"Sneaky","command":"/tmp/x"})");
  EXPECT_EQ(r.result_int(), 403);
  EXPECT_FALSE(std::filesystem::exists(h.App + "/agents.json"));
}

}  // namespace
}  // namespace tulvo::runs
