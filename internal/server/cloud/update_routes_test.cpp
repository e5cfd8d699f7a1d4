/*
 * Drives the update routes over HTTP, in turn as the app, a script and an agent. Posted reports
 * set the state that later reads must show, while asks fill a one-place slot that the long poll
 * empties. The state starts as off, where a check is refused, so a test that needs a check
 * accepted reports idle first.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/server/cloud/updates.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"

namespace tulvo::cloud {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using server::http::verb;
using server::testing::Reply;

struct UpdateRoutes : server::testing::HostFixture {
  std::unique_ptr<server::testing::Served> srv;
  void SetUp() override {
    HostFixture::SetUp();
    // Sets the host's hooks before the server can take a request; the slot test calls one of them,
    // h.Near.UpdateAsk, directly.
    StartUpdates(h);
    srv = serveGuarded();
  }
  void TearDown() override {
    // The handlers reach into the host, so the server has to go before the host is torn down.
    srv.reset();
    HostFixture::TearDown();
  }
  Reply send(verb method, const std::string& target, const std::string& body = "",
             server::testing::Headers extra = {}) {
    // Every request carries the app's own token; a script is played by adding its header through
    // extra.
    server::testing::Headers headers = {{"Authorization", "Bearer tok"}};
    if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
    headers.insert(headers.end(), extra.begin(), extra.end());
    return server::testing::Send(srv->Port(), method, target, headers, body);
  }
  json state() { return json::parse(send(verb::get, "/api/update").body()); }
  std::string poll(server::testing::Headers extra = {}) {
    Reply r = send(verb::get, "/api/update/next", "", extra);
    // Status and body become one string, so a single comparison covers both; parsing and dumping
    // again evens out the spacing.
    return std::to_string(r.result_int()) + " " + json::parse(r.body()).dump();
  }
};

TEST_F(UpdateRoutes, OffUntilTheShellReportsThenFollowsItsReports) {
  EXPECT_EQ(state(), json({{"state", "off"}}));
  Reply check = send(verb::post, "/api/update/check");
  EXPECT_EQ(check.result_int(), 409);
  EXPECT_NE(check.body().find("only the installed app updates itself"), std::string::npos);

  // A refused report has no state to compare, so its row leaves after null.
  struct Case {
    json report;
    int status;
    json after;
  } cases[] = {
      {{{"state", "ready"}, {"version", "0.1.131"}, {"notes", "n"}, {"progress", 1},
        {"checked", "2026-12-20T00:32:44Z"}, {"current", "0.1.130"}, {"error", ""}},
       200,
       {{"state", "ready"}, {"version", "0.1.131"}, {"notes", "n"}, {"progress", 1.0},
        {"checked", "2026-12-20T00:32:44Z"}, {"current", "0.1.130"}}},
      // An empty checked keeps the last; a field left out is cleared.
      {{{"state", "checking"}, {"checked", ""}, {"current", "0.1.130"}, {"progress", 0}},
       200,
       {{"state", "checking"}, {"checked", "2026-12-20T00:32:44Z"}, {"current", "0.1.130"}}},
      {{{"state", "done"}}, 400, nullptr},
      {json::object(), 400, nullptr},
  };
  // The rows share one record and their order matters: the second sends an empty checked and
  // expects the time that the first one stored. Its progress of 0 is dropped, as is the first
  // row's empty error.
  for (const auto& c : cases) {
    Reply r = send(verb::post, "/api/update/report", c.report.dump());
    EXPECT_EQ(r.result_int(), c.status) << c.report.dump() << r.body();
    if (c.status == 200) {
      EXPECT_EQ(state(), c.after) << c.report.dump();
    }
  }
  EXPECT_NE(send(verb::post, "/api/update/report", R"({"state":"done"})").body().find("no such state: done"),
            std::string::npos);
  // Without a body there is no state word to look up, so the answer differs from the one for an
  // unknown word. Neither refusal touches the record, which is why the host still shows checking
  // below.
  EXPECT_NE(send(verb::post, "/api/update/report", "").body().find("no state"), std::string::npos);
  // The host's status carries the same state.
  EXPECT_EQ(json::parse(send(verb::get, "/api/host").body())["update"]["state"], "checking");
}

TEST_F(UpdateRoutes, ScriptsReadButNeverChangeOrTakeTheAction) {
  const server::testing::Headers script = {{"X-Tulvo-Script", "s1"}};
  EXPECT_EQ(send(verb::post, "/api/update/report", R"({"state":"idle"})").result_int(), 200);
  EXPECT_EQ(send(verb::get, "/api/update", "", script).result_int(), 200);
  // The body is a valid report, so only the script header can be the cause of the 403.
  for (auto [method, path] : {std::pair{verb::post, "/api/update/report"}, {verb::post, "/api/update/check"},
                              {verb::get, "/api/update/next"}, {verb::post, "/api/update/install"}}) {
    Reply r = send(method, path, R"({"state":"failed"})", script);
    EXPECT_EQ(r.result_int(), 403) << path;
    EXPECT_NE(r.body().find("a script the agent runs can't update the app"), std::string::npos) << path;
  }
  // Still idle, not failed: the script's report was turned away before it was stored.
  EXPECT_EQ(state()["state"], "idle");
  // An agent's shell token reads app routes at most; the poll is not its.
  UpdatesOf(h).Ask("install");
  const std::string agent = std::string(server::kShellPrefix) + server::derived(h, "shell", "");
  auto r = server::testing::Send(srv->Port(), verb::get, "/api/update/next",
                                 {{"Authorization", "Bearer " + agent}});
  EXPECT_EQ(r.result_int(), 403);
  // The action is still there for the app, which shows that the agent's refused poll did not empty
  // the slot.
  EXPECT_EQ(poll(), "200 {\"action\":\"install\"}");
}

TEST_F(UpdateRoutes, TheSlotHoldsOnlyTheNewestWish) {
  EXPECT_EQ(send(verb::post, "/api/update/report", R"({"state":"idle"})").result_int(), 200);
  send(verb::post, "/api/update/check");
  // The second ask overwrites the first, so the two give one action and the next poll leaves the
  // slot empty.
  send(verb::post, "/api/update/check");
  EXPECT_EQ(poll(), "200 {\"action\":\"check\"}");
  send(verb::post, "/api/update/check");
  h.Near.UpdateAsk("install");
  EXPECT_EQ(poll(), "200 {\"action\":\"install\"}");
  // A waiting poll answers as soon as the wish comes.
  auto waiting = std::async(std::launch::async, [this] { return poll(); });
  // Gives the poll time to start waiting. Should it be slower than that, the wish stays in the
  // slot and the poll still finds it.
  std::this_thread::sleep_for(300ms);
  send(verb::post, "/api/update/check");
  // Two seconds is far below the 25 second hold, so an answer in this time comes from the wish and
  // not from the hold running out.
  ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "200 {\"action\":\"check\"}");
  // With nothing asked the hold ends with the empty action.
  EXPECT_EQ(UpdatesOf(h).WaitNext({}, 50ms), "");
}

TEST_F(UpdateRoutes, InstallNeedsADownloadedUpdate) {
  // Both are states in which nothing is ready to install, one before the download ends and one
  // after an error.
  for (const char* st : {"downloading", "failed"}) {
    send(verb::post, "/api/update/report", json{{"state", st}}.dump());
    Reply r = send(verb::post, "/api/update/install", R"({"when":"now"})");
    EXPECT_EQ(r.result_int(), 409) << st;
    EXPECT_NE(r.body().find("no update is downloaded"), std::string::npos);
  }
}

}  // namespace
}  // namespace tulvo::cloud
