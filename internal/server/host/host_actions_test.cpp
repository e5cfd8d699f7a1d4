/*
 * Exercises host-wide restart, stop, pause and start-up, first by calling the functions on a
 * fixture host and then through the HTTP routes. Work is counted on an open project before any
 * restart or stop is asked for, so the action is only recorded as pending; run at once, it would
 * end the test process. The pending action lives in the process-wide life record, which the
 * fixture clears around each test. The start-up and lock tests instead write lock files to disk
 * and check which ones count as this machine's own.
 */
#include "internal/server/host/host_actions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "internal/server/host/edit_lock.h"
#include "internal/server/host/life_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/routes/host_routes.h"

namespace tulvo::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::rec;
using testing::work;

std::string machine() {
  // The buffer is zeroed and the call is given one byte less than its size, so the text ends in a
  // null even when a long name is cut off.
  char buf[256] = {};
  ::gethostname(buf, sizeof buf - 1);
  return buf;
}

// RFC 3339 in UTC a minute from now: a lock that stays fresh for the test.
std::string inAMinute() {
  std::time_t t = std::time(nullptr) + 60;
  std::tm u{};
  gmtime_r(&t, &u);
  char buf[32];
  // The literal Z is right only because gmtime_r filled u with UTC fields; local time here would
  // shift the lock's age by the zone offset.
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &u);
  return buf;
}

struct HostActions : testing::LifeFixture {};

TEST_F(HostActions, WorkPutsTheActionOffAndALaterOneReplacesIt) {
  auto a = open("a", "pa", "Alpha");
  auto b = open("b", "pb", "Bravo");
  ASSERT_TRUE(a && b);
  // One render in one project is enough to make the whole host busy, so the restart below is put
  // off.
  work(*a).counts.renders = 1;
  // The text is compared as a whole, so field order and the zero counts are part of what is
  // checked.
  EXPECT_EQ(
      jsonform::toJSON(after(h, "restart", "idle")),
      R"({"doing":"restart","when":"idle","waiting_for":{"turns":0,"renders":1,"imports":0,"scripts":0}})");
  EXPECT_EQ(Status(h).waiting_to, "restart");

  // A background script alone keeps the host busy too.
  work(*a).counts = {};
  // The render count was cleared just before, so this script, in the other project, is the only
  // work left.
  work(*b).scripts = 1;
  // An empty when is answered as idle, the same as asking for it by name.
  ActionReply stop = restart(h, "");
  EXPECT_EQ(stop.when, "idle");
  EXPECT_EQ(stop.waiting_for->scripts, 1);
  EXPECT_FALSE(idle(h));
  // There is one pending slot and no queue: stop overwrites the restart put off above.
  after(h, "stop", "idle");
  EXPECT_EQ(testing::pending(), "stop");
  work(*b).scripts = 0;
  // The answer follows the work of the moment; with the script gone nothing else has to be reset.
  EXPECT_TRUE(idle(h));
}

TEST_F(HostActions, PausingAndStoppingReachEveryOpenProject) {
  auto a = open("a", "pa", "Alpha");
  auto b = open("b", "pb", "Bravo");
  ASSERT_TRUE(a && b);
  // An empty reason gives the default text checked below, while the later call shows a given
  // reason passed on as it is.
  pauseAll(h, "");
  EXPECT_TRUE(h.Stopping);
  for (auto* p : {a.get(), b.get()}) {
    ASSERT_EQ(rec(*p).paused, std::vector<std::string>{"Paused while the editor restarted"});
    EXPECT_EQ(work(*p).stops, 0) << "a pause ends nothing for good";
  }
  // The two times can be relied on to match only if the clock is read once and handed to every
  // project, not read again for each.
  EXPECT_EQ(rec(*a).at, rec(*b).at) << "one time for every pause";
  // Stopping is already set by the first call, yet a second pause still reaches the projects.
  pauseAll(h, "Paused for the update");
  EXPECT_EQ(rec(*a).paused.back(), "Paused for the update");

  // Unlike the pauses above, this raises the stop count, once in each project.
  stopWork(h);
  EXPECT_EQ(work(*a).stops, 1);
  EXPECT_EQ(work(*b).stops, 1);
}

TEST_F(HostActions, StartUpReopensTheLastRunsProjectsForcingOnlyThisMachinesLocks) {
  const std::string me = machine();
  const std::string fresh = inAMinute();  // held by anyone else's reading
  struct Entry {
    std::string folder, id, lockHost;
    bool project;  // a project file in the folder
    bool reopened;
  };
  // The first two entries carry the same pid and time in their locks and differ in the host name,
  // so that name alone decides which one is reopened.
  const std::vector<Entry> entries{
      {"mine", "pm", me, true, true},              // a live process of this machine wrote it
      {"theirs", "pt", "elsewhere", true, false},  // another machine holds it
      {"gone", "pg", "", false, false},            // the project was deleted
      {"free", "pf", "", true, true},
  };
  json list = json::array();
  for (auto& e : entries) {
    // The folder is made even for the deleted project, so it is the missing project file that
    // keeps it closed and not a missing folder.
    fs::create_directories(tmp / e.folder);
    if (e.project) testing::writeProject(tmp / e.folder, testing::recordOf(e.id, e.folder));
    if (!e.lockHost.empty())
      std::ofstream(fs::path(tmp / e.folder) / ".editing")
          << json{{"host", e.lockHost}, {"pid", 1}, {"at", fresh}}.dump();
    list.push_back({{"path", tmp / e.folder}, {"id", e.id}, {"name", e.folder}});
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before startUp reads it.
  std::ofstream(fs::path(h.App) / "open.json") << list.dump();
  h.Near.HeldBy = HeldBy;

  startUp(h);
  std::vector<std::string> open;
  for (auto& p : ListProjects(h)) {
    open.push_back(p->Id);
    EXPECT_EQ(rec(*p).resumes, 1) << p->Id;
  }
  // The expected order is that of the entries in open.json, with the two that could not be opened
  // left out.
  EXPECT_EQ(open, (std::vector<std::string>{"pm", "pf"}));
  EXPECT_TRUE(fs::exists(fs::path(tmp / "theirs") / ".editing")) << "a lock not ours stays";
}

TEST(OwnLock, OnlyAReadableLockOfThisMachineIsOwn) {
  testdir::TempDir tmp;
  struct Case {
    std::string text;
    bool own;
  };
  // The first case has an unreadable time and still counts as own, so only the host name matters.
  // A lock with no host must not match, nor may text that is not JSON.
  for (const Case& c : std::vector<Case>{
           {json{{"host", machine()}, {"pid", 999999}, {"at", "x"}}.dump(), true},
           {json{{"host", "elsewhere"}, {"pid", 1}}.dump(), false},
           {json{{"pid", 1}}.dump(), false},
           {"not json", false},
       }) {
    // Opening the stream truncates the file, so each case replaces the lock of the one before.
    std::ofstream(tmp / ".editing") << c.text;
    EXPECT_EQ(ownLock(tmp.path), c.own) << c.text;
  }
  // With no lock file at all the answer is also false: there is nothing to own.
  fs::remove(tmp / ".editing");
  EXPECT_FALSE(ownLock(tmp.path));
}

// The host routes on the project-less view's table, while a render runs so
// that no action can run now.
struct HostRoutes : testing::LifeFixture {
  std::unique_ptr<testing::Served> srv;
  std::shared_ptr<Proj> busy;
  // The order matters: the render is counted before the server starts, so no request can find the
  // host idle and run its action for real.
  void SetUp() override {
    LifeFixture::SetUp();
    busy = open("busy", "pb", "Busy");
    ASSERT_TRUE(busy);
    work(*busy).counts.renders = 1;
    // The handler reaches h through this, so the server must not outlive the fixture's host.
    srv = std::make_unique<testing::Served>(
        [this](Response& res, Request& req) { h.Reg.None->Mux.Serve(res, req); });
  }
  // The server goes first, while the host its handler uses is still there.
  void TearDown() override {
    srv.reset();
    LifeFixture::TearDown();
  }
  testing::Reply post(const std::string& path, const std::string& body, testing::Headers hs = {}) {
    return testing::Send(srv->Port(), http::verb::post, path, std::move(hs), body);
  }
};

TEST_F(HostRoutes, ActionsWaitForTheWorkAndCancelDropsThem) {
  struct Case {
    std::string path, body, doing;
  };
  // An empty body, one that is not JSON and one without a when are all taken as idle, not refused.
  // The cases run on one host, so each also replaces the action left by the one before.
  for (const Case& c : std::vector<Case>{
           {"/api/host/restart", "", "restart"},
           {"/api/host/restart", "not json", "restart"},
           {"/api/host/restart", R"({"when":"idle"})", "restart"},
           {"/api/host/stop", R"({"work":"pause"})", "stop"},
           {"/api/host/stop", "", "stop"},
       }) {
    auto r = post(c.path, c.body);
    ASSERT_EQ(r.result_int(), 200) << c.path << " " << c.body << ": " << r.body();
    auto j = json::parse(r.body());
    EXPECT_EQ(j["doing"], c.doing) << c.body;
    EXPECT_EQ(j["when"], "idle") << c.body;
    EXPECT_EQ(j["waiting_for"]["renders"], 1);
    auto status = json::parse(srv->Get("/api/host").body());
    EXPECT_EQ(status["waiting_to"], c.doing);
    // Pins the number of fields in the status, so adding or dropping one has to be matched here.
    EXPECT_EQ(status.size(), 10u);
  }
  // The header marks the request as coming from a script. Cancelling is open to scripts, though
  // the stop and status requests in the next test are refused to them.
  auto cancel = post("/api/host/cancel", "", {{"X-Tulvo-Script", "t"}});
  ASSERT_EQ(cancel.result_int(), 200) << "a script may cancel";
  EXPECT_EQ(json::parse(cancel.body())["waiting_to"], "");
  EXPECT_EQ(testing::pending(), "");
}

TEST_F(HostRoutes, RefusesScriptsAndAnUnknownWhen) {
  auto bad = post("/api/host/restart", R"({"when":"later"})");
  EXPECT_EQ(bad.result_int(), 400);
  EXPECT_EQ(json::parse(bad.body())["error"], "when is idle or now");
  const std::string script = "a script the agent runs can't update the app";
  // Scripts are refused before the body is read.
  auto viaScript = post("/api/host/stop", R"({"when":"later"})", {{"X-Tulvo-Script", "t"}});
  // The body holds the same bad when that gave 400 above, so a 403 here shows that the script test
  // comes first.
  EXPECT_EQ(viaScript.result_int(), 403);
  EXPECT_EQ(json::parse(viaScript.body())["error"], script);
  // Even reading the status is refused to a script.
  auto get = srv->Get("/api/host", {{"X-Tulvo-Script", "t"}});
  EXPECT_EQ(get.result_int(), 403);
  EXPECT_EQ(testing::pending(), "") << "a refused ask puts nothing off";
  EXPECT_FALSE(h.Stopping);
}

TEST_F(HostRoutes, OnlyPostsAct) {
  auto head = testing::Send(srv->Port(), http::verb::head, "/api/host", {}, "");
  EXPECT_EQ(head.result_int(), 200);
  EXPECT_EQ(testing::pending(), "") << "HEAD reads the status like GET";
  // Other verbs are turned away with 405 and must leave neither a pending action nor a stopping
  // host behind.
  for (http::verb verb : {http::verb::put, http::verb::delete_, http::verb::patch}) {
    auto other = testing::Send(srv->Port(), verb, "/api/host", {}, "");
    EXPECT_EQ(other.result_int(), 405) << http::to_string(verb);
  }
  EXPECT_EQ(testing::pending(), "");
  EXPECT_FALSE(h.Stopping);
}

}  // namespace
}  // namespace tulvo::server
