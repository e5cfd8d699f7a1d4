// The telemetry and report routes on a real host on loopback, sending to a
// local batch capture endpoint.
#include "internal/server/reports/telemetry_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/server/host/projects.h"
#include "internal/server/http/client_test.h"
#include "internal/server/http/reply.h"
#include "internal/server/reports/telemetry_start.h"
#include "internal/telemetry/client.h"
#include "internal/testdir/stand_in.h"
#include "internal/testdir/testdir.h"

namespace tulvo::reports {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using server::testing::Reply;
using server::testing::Send;
using testdir::StandIn;
namespace http = server::http;

// Reads the client's queue file, one JSON value a line, in queue order. A file that does not exist
// gives an empty vector, and a malformed line throws and fails the test.
std::vector<json> queued(const std::string& app) {
  std::ifstream in(app + "/telemetry/queue.jsonl");
  std::vector<json> out;
  for (std::string l; std::getline(in, l);) out.push_back(json::parse(l));
  return out;
}

// A host whose routes are the telemetry module and two that fail, with its
// telemetry going to the sink.
struct Routes : ::testing::Test {
  testdir::TempDir tmp;
  server::Host h;
  // Held by the sink's handler and by the tests while they read posts.
  std::mutex mu;
  std::vector<StandIn::Asked> posts;
  // What the sink answers to each post; a test sets 503 or 500 to make it refuse.
  int status = 200;
  // Declared after mu, posts and status, which its handler uses through this, so it is destroyed
  // before them.
  StandIn sink{[this](const StandIn::Asked& a, const StandIn::Send& send) {
    std::lock_guard lock(mu);
    posts.push_back(a);
    send(StandIn::Reply(status, "{}"));
  }};
  std::unique_ptr<server::testing::Served> srv;

  // The client takes App and Version when it is made, and the routes are read from Near, so these
  // are filled in before StartTelemetry and initHost.
  void start(const std::string& endpoint) {
    h.App = tmp / "data";
    fs::create_directories(h.App);
    h.Version = "3.0";
    h.Near.Routes = {
        TelemetryModule, [](const server::Server&, server::Mux& mux) {
          // Throws before anything is written, so the server can still answer 500.
          mux.Handle("GET /api/fails", [](server::Response&, server::Request&) {
            throw std::out_of_range("index 7 past 3");
          });
          // Writes a response head and one event itself before throwing, so no other status can
          // follow.
          mux.Handle("GET /api/fails-late", [](server::Response&, server::Request& req) {
            req.Raw("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: 1\n\n");
            throw std::runtime_error("late");
          });
        }};
    StartTelemetry(h, endpoint);
    server::initHost(h);
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  }
  // With "/t" on the address, posts arrive at targets such as "/t/events".
  void SetUp() override { start(sink.URL() + "/t"); }
  void TearDown() override {
    // The server goes first, so that no request is being served while the projects close.
    srv.reset();
    for (auto& p : server::ListProjects(h)) server::closeOpen(h, p);
    // The hook is shared by the whole process and holds this test's client, so it is cleared
    // before the next test.
    server::Failed = nullptr;
  }
  Reply call(http::verb m, const std::string& target, const std::string& body = "") {
    return Send(srv->Port(), m, target, {}, body);
  }
  // A wrong status is recorded but the test goes on. A body that is no JSON gives a discarded
  // value instead of an exception.
  json callJSON(http::verb m, const std::string& target, const std::string& body = "",
                int want = 200) {
    auto r = call(m, target, body);
    EXPECT_EQ(r.result_int(), want) << target << ": " << r.body();
    return json::parse(r.body(), nullptr, false);
  }
  // Makes a project folder with an engine of its own, then has the server open it, after which
  // ListProjects is no longer empty.
  void openProject() {
    const std::string dir = tmp / "p1";
    engine::Project rec;
    rec.id = "p1";
    rec.name = "Demo";
    rec.fps = 25;
    rec.w = 1920;
    rec.h = 1080;
    auto e = engine::Engine::Open(std::move(rec), {}, dir);
    ASSERT_TRUE(e) << e.error().message();
    // Saved and closed before the server opens the same folder.
    ASSERT_TRUE((*e)->SaveProject());
    (*e)->Close();
    ASSERT_TRUE(server::openProjectForce(h, dir, false));
  }
};

TEST_F(Routes, TheChoiceIsReadAndChangedAndTheFirstProjectMilestoneGoesOnce) {
  auto v = callJSON(http::verb::get, "/api/telemetry");
  EXPECT_EQ(v["asked"], false);
  EXPECT_FALSE(v.contains("install_id"));
  // A string where a boolean belongs refuses the whole body.
  auto bad = call(http::verb::patch, "/api/telemetry", R"({"usage": "yes"})");
  EXPECT_EQ(bad.result_int(), 400);

  // The first_project milestone needs a listed project, so one is opened before milestones are
  // turned on.
  openProject();
  // Subscribed before the first PATCH that succeeds, so the first message in the queue is that
  // one's.
  auto [q, end] = h.AppSubs.Subscribe();
  v = callJSON(http::verb::patch, "/api/telemetry",
               R"({"crash": true, "milestones": true, "usage": null})");
  EXPECT_EQ(v["crash"], true);
  // The null in the body leaves usage as it was, off.
  EXPECT_EQ(v["usage"], false);
  // The one entry waiting is the milestone, queued by the PATCH itself and counted because the
  // view is read again after it.
  EXPECT_EQ(v["waiting"], 1);
  v = callJSON(http::verb::patch, "/api/telemetry", R"({"milestones": true})");
  // Still 1: the second PATCH meets the same conditions, but the milestone is not queued twice.
  EXPECT_EQ(v["waiting"], 1);
  auto lines = queued(h.App);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["event"]["name"], "first_project");
  std::string said;
  // No wait is needed, since choose emits before it answers.
  ASSERT_TRUE(q->Next(said, std::chrono::seconds(0)));
  EXPECT_EQ(json::parse(said)["type"], "telemetry");
  EXPECT_EQ(json::parse(said)["telemetry"]["milestones"], true);
  end();
}

TEST_F(Routes, ThePagesEventsAndErrorsAreQueuedAsThePagesOwn) {
  auto schema = callJSON(http::verb::get, "/api/telemetry/events");
  EXPECT_EQ(schema["first_clip"], json::object());
  EXPECT_EQ(schema["window_opened"], json({{"windows", "n"}, {"theme", "s"}}));

  callJSON(http::verb::patch, "/api/telemetry", R"({"crash": true, "usage": true})");
  auto n = callJSON(http::verb::post, "/api/telemetry/events",
                    R"({"events": [{"name": "window_opened", "props": {"windows": 2}},
                                   {"name": "first_clip", "props": {}}]})");
  // window_opened is taken though its theme is left out; first_clip is not, so one of the two
  // counts.
  EXPECT_EQ(n["queued"], 1);
  n = callJSON(
      http::verb::post, "/api/telemetry/errors",
      R"({"reports": [{"kind": "crash", "type": "TypeError", "message": "at /home/x/a.js:3"},
                               {"kind": "agent", "type": "t", "message": "m", "time": 1798000000000}]})");
  EXPECT_EQ(n["queued"], 2);
  auto lines = queued(h.App);
  ASSERT_EQ(lines.size(), 3u);
  // It was sent as "crash", a kind the page may not claim.
  EXPECT_EQ(lines[1]["report"]["kind"], "page");
  EXPECT_EQ(lines[1]["report"]["app"]["version"], "3.0");
  EXPECT_EQ(lines[2]["report"]["kind"], "agent");
  // Too large for 32 bits, and it must come through unchanged.
  EXPECT_EQ(lines[2]["report"]["time"], 1798000000000);
  // A body cut short is refused as a whole.
  EXPECT_EQ(call(http::verb::post, "/api/telemetry/errors", "{").result_int(), 400);
}

TEST_F(Routes, AFlushTheServiceRefusesAnswers502AndKeepsTheQueue) {
  callJSON(http::verb::patch, "/api/telemetry", R"({"usage": true})");
  callJSON(http::verb::post, "/api/telemetry/events",
           R"({"events": [{"name": "project_opened", "props": {"open": 1}}]})");
  // The sink now refuses, while the event queued above is still waiting.
  status = 503;
  auto r = call(http::verb::post, "/api/telemetry/flush");
  EXPECT_EQ(r.result_int(), 502);
  // The message names the path without the "/t" of the endpoint, and the status the sink gave.
  EXPECT_EQ(json::parse(r.body())["error"], "/events: 503 Service Unavailable");
  // A refused batch stays in the file, which is what lets the second flush send it.
  EXPECT_EQ(queued(h.App).size(), 1u);
  status = 200;
  auto v = callJSON(http::verb::post, "/api/telemetry/flush");
  EXPECT_EQ(v["waiting"], 0);
  std::lock_guard lock(mu);
  // One refused post and one accepted, so posts[1] is the retry.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].target, "/t/events");
  EXPECT_EQ(json::parse(posts[1].body)["events"][0]["name"], "project_opened");
}

TEST_F(Routes, AProblemReportGoesAtOnceWithWords) {
  auto info = callJSON(http::verb::get, "/api/report");
  // True although this test has made no choice: a problem report does not wait for one.
  EXPECT_EQ(info["sends"], true);
  EXPECT_EQ(info["os"], "linux");
  EXPECT_EQ(info["version"], "3.0");
  EXPECT_FALSE(info["system"].get<std::string>().empty());
  // Whitespace alone does not count as words.
  auto r = call(http::verb::post, "/api/report", R"({"words": "  \n "})");
  EXPECT_EQ(r.result_int(), 400);
  EXPECT_EQ(json::parse(r.body())["error"], "say what happened");
  callJSON(http::verb::post, "/api/report",
           R"({"words": "the export froze", "log": "opened /srv/a.mov"})");
  {
    std::lock_guard lock(mu);
    // Only the second report arrived; the blank one was refused before it was sent.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].target, "/t/errors");
    auto sent = json::parse(posts[0].body)["reports"][0];
    EXPECT_EQ(sent["kind"], "report");
    EXPECT_EQ(sent["message"], "the export froze");
    // The log travels as the stack, with the file path replaced on its way out.
    EXPECT_EQ(sent["stack"], "opened <path>");
  }
  // A sink that answers with an error gives the page the same fixed sentence, without the status.
  status = 500;
  r = call(http::verb::post, "/api/report", R"({"words": "again"})");
  EXPECT_EQ(r.result_int(), 502);
  EXPECT_EQ(json::parse(r.body())["error"], "the report could not reach tulvolabs");
}

TEST(ReportsOff, AHostThatSendsNothingRefusesAProblemReport) {
  testdir::TempDir tmp;
  server::Host h;
  h.App = tmp.path;
  h.Near.Routes = {TelemetryModule};
  // "off" wins over the cloud address, so the client is made with an empty endpoint.
  StartTelemetry(h, Endpoint("off", "http://127.0.0.1:9"));
  server::initHost(h);
  server::testing::Served srv(
      [&h](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  auto r = Send(srv.Port(), http::verb::post, "/api/report", {}, R"({"words": "it broke"})");
  // 409 and not 503: the client exists, but it has nowhere to send.
  EXPECT_EQ(r.result_int(), 409);
  EXPECT_EQ(json::parse(r.body())["error"], telemetry::kNoReports);
  EXPECT_EQ(json::parse(srv.Get("/api/report").body())["sends"], false);
  server::Failed = nullptr;
}

TEST(Endpoint, ComesFromTheFlagElseTheCloud) {
  EXPECT_EQ(Endpoint("http://sink", "http://cloud"), "http://sink");
  // Both trailing slashes go before "/t" is added.
  EXPECT_EQ(Endpoint("", "http://cloud//"), "http://cloud/t");
  EXPECT_EQ(Endpoint("", ""), "");
  EXPECT_EQ(Endpoint("off", "http://cloud"), "");
}

TEST_F(Routes, AFailingHandlerAnswers500AndIsReportedTwice) {
  // The crash choice is turned on first, so that the failure below is queued.
  callJSON(http::verb::patch, "/api/telemetry", R"({"crash": true})");
  auto r = call(http::verb::get, "/api/fails");
  EXPECT_EQ(r.result_int(), 500);
  EXPECT_EQ(json::parse(r.body())["error"], "something went wrong in the editor");
  auto lines = queued(h.App);
  // One throw leaves two lines: the exception through the Panic slot, then the 500 answer through
  // server::Failed.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["report"]["kind"], "panic");
  EXPECT_EQ(lines[0]["report"]["type"], "std::out_of_range");
  EXPECT_EQ(lines[0]["report"]["message"], "index 7 past 3");
  EXPECT_FALSE(lines[0]["report"]["stack"].get<std::string>().empty());
  // For this kind the type is the status code as text.
  EXPECT_EQ(lines[1]["report"]["kind"], "http");
  EXPECT_EQ(lines[1]["report"]["type"], "500");
}

TEST_F(Routes, AHandlerThatFailsAfterItsAnswerBeganEndsTheConnection) {
  callJSON(http::verb::patch, "/api/telemetry", R"({"crash": true})");
  server::testing::RawConn c(srv->Port());
  c.Write("GET /api/fails-late HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  const std::string got = c.Read();
  // The server ends the connection because it cannot take back the 200 already sent.
  EXPECT_TRUE(c.Closed());
  // Exactly the bytes the handler wrote, with no error body after them.
  EXPECT_EQ(got, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: 1\n\n");
  auto lines = queued(h.App);
  // No 500 was answered, so the "http" line of the test above does not appear here.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["report"]["kind"], "panic");
}

}  // namespace
}  // namespace tulvo::reports
