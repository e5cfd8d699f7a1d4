// What the app hears of a project whose agent waits for the artist, on a
// real host serving a real project on a loopback port, with the real ACP
// test agent: the event stream's projects and activity messages, the runs
// list and the focus.
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/server/agent/runs/cards_fixture_test.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/host/activity.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"

namespace tulvo::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::RawConn;
using testing::Send;

// TULVO_SOURCE_DIR is a string literal set by the build, which the compiler joins to the path
// after it.
const std::string kAgentDir = TULVO_SOURCE_DIR "/internal/server/agent/acp/testagent";

// The messages of that type among the stream's data lines so far.
std::vector<json> messages(const std::string& stream, const std::string& type) {
  std::vector<json> out;
  for (size_t at = stream.find("data: "); at != stream.npos; at = stream.find("data: ", at)) {
    at += 6;
    // The event at the end of the stream may be only half there. With no line break found, substr
    // takes all that is left; the cut-off JSON is discarded here and found whole on a later call.
    json j = json::parse(stream.substr(at, stream.find('\n', at) - at), nullptr, false);
    if (!j.is_discarded() && j.value("type", "") == type) out.push_back(std::move(j));
  }
  return out;
}

// The first message of the type past the first `seen` of them that passes
// the test, waiting for it; null when none comes.
json awaitMessage(RawConn& stream, const std::string& type, size_t& seen,
                  const std::function<bool(const json&)>& ok) {
  for (auto by = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < by;) {
    // The stream is parsed again from its start in each round, because seen is an index into all
    // messages of the type. JSON text holds no raw control characters, so no message can match the
    // byte 1.
    auto got = messages(stream.Read("\x01", 100ms), type);
    // Messages that fail the test are passed over for good, and the one returned is counted as
    // well, so the next call with the same counter starts right after it.
    for (; seen < got.size(); ++seen)
      if (ok(got[seen])) return got[seen++];
  }
  return nullptr;
}

// Puts a served project host and its activity feed together for one test. The feed runs in its own
// thread on the fixture's h, so it has to end before the fixture goes.
struct ActivityLive : testing::HostFixture {
  runs::testing::AskTimeoutEnv bounded{"60"};
  std::unique_ptr<testing::Served> srv;
  std::jthread feed;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(kAgentDir + "/node_modules/@agentclientprotocol/sdk"))
        << "the test agent's packages are missing: run make deps";
    h.Near.MakeServices = MakeServices;
    static std::once_flag runners;
    // SetUp runs for each test, but the runners are started once for the whole process.
    std::call_once(runners, oprun::StartUp);
    HostFixture::SetUp();
    h.Near.Changed = [this] { Changed(h); };
    feed = std::jthread([this](std::stop_token stop) { activityFeed(h, stop); });
    srv = std::make_unique<testing::Served>(
        [this](Response& res, Request& req) { serveProject(h, res, req); });
  }
  void TearDown() override {
    // The base is torn down while the feed and the server still exist; they end after it.
    HostFixture::TearDown();
    // Assigning an empty jthread asks the old one to stop and joins it, so activityFeed has
    // returned before the server is taken away.
    feed = {};
    srv.reset();
  }

  // Makes "testagent" the agent that follows the script.
  void script(const json& s) {
    const std::string path = tmp / "testagent.json";
    std::ofstream(path) << s.dump();
    // The file is read first and the agent appended, so entries already there are kept. A second
    // call in one test would list "testagent" twice.
    runs::AgentsFile f = runs::ReadAgentsFile(h.App);
    f.agents.push_back({.id = "testagent",
                        .name = "Test",
                        .command = "node",
                        .args = {kAgentDir + "/agent.mjs", path, tmp / "agent.jsonl"}});
    ASSERT_TRUE(runs::WriteAgentsFile(h.App, f));
  }
  testing::Reply post(const std::string& target, const json& body) {
    return Send(srv->Port(), http::verb::post, target, {}, body.dump());
  }
  json get(const std::string& target) { return json::parse(srv->Get(target).body()); }
};

// Takes one run from its start through a permission question to its cancelling, and compares what
// the event stream and the run lists say at each stage.
TEST_F(ActivityLive, AWaitingTurnReachesTheAppAsNeedsUntilItIsStopped) {
  RawConn app(srv->Port());
  app.Write("GET /api/events?app=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // The greeting shows that the stream is up before the project is opened, so the projects message
  // has a listener.
  ASSERT_NE(app.Read(": hello\n\n").find(": hello"), std::string::npos);

  auto p = open("demo", "p1", "Demo");
  ASSERT_TRUE(p);
  // One counter for each message type, since each is an index into the list of that type alone.
  size_t projects = 0, activity = 0;
  json opened = awaitMessage(app, "projects", projects, [](const json&) { return true; });
  EXPECT_EQ(opened["open"][0]["id"], "p1");
  EXPECT_EQ(opened["open"][0]["runs"], json::array());

  // The scripted turn asks for permission and gets no reply from this test, so it stays waiting
  // until it is cancelled.
  script({{"prompts",
           {{{{"permission",
               {{"title", "rm -rf build"},
                {"kind", "execute"},
                {"rawInput", {{"command", "rm -rf build"}}},
                {"options", {{{"optionId", "yes"}, {"name", "Yes"}, {"kind", "allow_once"}},
                             {{"optionId", "no"}, {"name", "No"}, {"kind", "reject_once"}}}}}}}}}}});
  testing::Reply started =
      post("/api/agent/runs", {{"prompt", "  Tidy the intro\nthen the end"}, {"agent", "testagent"}});
  ASSERT_EQ(started.result_int(), 200) << started.body();
  const std::string id = json::parse(started.body())["id"];

  // Activity messages sent before the question came up have another count in needs and are passed
  // over.
  json needs = awaitMessage(app, "activity", activity,
                            [](const json& m) { return m["open"][0]["needs"] == 1; });
  ASSERT_FALSE(needs.is_null());
  const json& brief = needs["open"][0];
  EXPECT_EQ(brief["state"], "needs");
  EXPECT_EQ(brief["turns"], 1);
  // The title is the prompt's first line without its leading blanks. The run names itself as its
  // thread, and its status stays "running" while waiting is true.
  EXPECT_EQ(brief["runs"], json::parse(R"([{"id":")" + id + R"(","thread":")" + id +
                                       R"(","title":"Tidy the intro","status":"running",)"
                                       R"("waiting":true,"timeline":")" +
                                       p->View.CurrentTimeline() +
                                       R"(","timeline_name":"Timeline 1"}])"));

  json full = get("/api/agent/runs");
  ASSERT_EQ(full.size(), 1u);
  // The question is the run's last step; the short list below must name that step's id as what the
  // run waits for.
  const std::string card = full[0]["steps"].back()["id"];
  json rows = get("/api/runs?state=waiting");
  ASSERT_EQ(rows.size(), 1u) << rows;
  EXPECT_EQ(rows[0]["id"], id);
  EXPECT_EQ(rows[0]["waiting"], card);
  EXPECT_EQ(rows[0]["project"], "p1");
  EXPECT_EQ(rows[0]["project_name"], "Demo");
  EXPECT_EQ(rows[0]["title"], "Tidy the intro");
  // Indexing a json that is not const adds a missing key as null. The comparison on the next line
  // therefore also needs the server to send steps as an explicit null.
  EXPECT_TRUE(rows[0]["steps"].is_null());
  // A waiting run counts as running too, and the project is given by its name here, not its id.
  EXPECT_EQ(get("/api/runs?in=Demo&state=running"), rows);
  // A project that is not known gives an empty list, as a state without runs does.
  EXPECT_EQ(get("/api/runs?in=nowhere"), json::array());
  EXPECT_EQ(get("/api/runs?state=done"), json::array());

  testing::Reply focused = post("/api/focus", json::object());
  EXPECT_EQ(focused.result_int(), 204);
  EXPECT_EQ(focused.body(), "");

  json stopped = json::parse(post("/api/ops/agent.cancel", {{"run", id}}).body());
  EXPECT_EQ(stopped["result"], json({{"stopped", id}})) << stopped;
  // The same counter goes on from the needs message, so only activity sent after it can satisfy
  // this.
  json idle = awaitMessage(app, "activity", activity,
                           [](const json& m) { return m["open"][0]["turns"] == 0; });
  ASSERT_FALSE(idle.is_null());
  EXPECT_EQ(idle["open"][0]["state"], "idle");
  EXPECT_EQ(idle["open"][0]["needs"], 0);
  EXPECT_EQ(idle["open"][0]["runs"], json::array());
}

}  // namespace
}  // namespace tulvo::server
