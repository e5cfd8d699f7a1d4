#include "shell/update/loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>

#include "shell/update/feed_stand_in_test.h"
#include "shell/update/signing_test.h"

namespace tulvo::shell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(UpdateState, IsCompactAndKeyed) {
  const auto at = std::chrono::system_clock::from_time_t(1797726764);  // 2026-12-20T00:32:44Z
  // The default object type of nlohmann::json keeps its keys sorted, and progress is a double, so
  // 1 prints as 1.0.
  EXPECT_EQ(update_state_json("0.1.130", {.state = "ready", .version = "0.1.131", .notes = "n", .progress = 1}, at),
            R"({"checked":"2026-12-20T00:32:44Z","current":"0.1.130","error":"","notes":"n","progress":1.0,)"
            R"("stage":"","state":"ready","version":"0.1.131"})");
  auto checking = json::parse(update_state_json("0.1.130", {.state = "checking"}, at));
  EXPECT_EQ(checking["checked"], "");
  auto nan = update_state_json("0.1.130", {.state = "downloading", .progress = std::nan("")}, at);
  EXPECT_NE(nan.find(R"("progress":null)"), std::string::npos);
  EXPECT_EQ(json::parse(update_state_json("x", {.state = "idle"}, std::chrono::system_clock::from_time_t(-5)))["checked"],
            "1970-01-01T00:00:00Z");
}

// The loop against the HTTPS feed stand-in and a backend of calls.
struct LoopTest : ::testing::Test {
  FeedStandIn feed;
  SigningKey key;
  Pending pending;
  std::string package = std::string(400000, 'u');
  std::vector<json> reports;
  // An entry without a value stands for a failed request, and so does an empty queue.
  std::deque<std::optional<std::string>> polls;
  std::vector<std::string> installed;
  uint16_t port = 7001;
  std::string installError = "the disk is full";

  // The lambdas capture the fixture, so a loop must not outlive the test. They read port and
  // installError when called, which lets a test move the backend midway.
  std::unique_ptr<UpdateLoop> loop() {
    UpdatePorts ports{
        .port = [this] { return port; },
        .pid = [] { return 0; },
        .request = [this](uint16_t p, std::string_view method, std::string_view path,
                          std::string_view body, std::chrono::milliseconds) -> std::optional<std::string> {
          if (method == "POST") {
            auto j = json::parse(body);
            // The port is added to the stored report, so a test can see which backend it went to.
            j["port"] = p;
            reports.push_back(j);
            return "{}";
          }
          EXPECT_EQ(path, "/api/update/next");
          auto next = polls.empty() ? std::optional<std::string>() : polls.front();
          if (!polls.empty()) polls.pop_front();
          return next;
        },
        .install = [this](PendingUpdate u) {
          installed.push_back(u.release.version);
          // The real install returns only on failure, so this one gives an error too, with a
          // backend ready to hear it.
          return std::pair{installError, true};
        }};
    return std::make_unique<UpdateLoop>(Feed{{feed.URL("/m.json")}, key.Pubkey(), "tok", feed.CA()},
                                        "0.1.130", pending, std::move(ports),
                                        UpdateTiming{.retry = 10ms, .throttle = 1000ms});
  }
  // Signs the package as it is at the call, so different bytes served afterwards no longer fit the
  // signature.
  void serve(const std::string& version, double pause = 0) {
    feed.File("p", package);
    feed.File("m.json", json{{"version", version}, {"notes", "what is new"},
                             {"platforms", {{"linux-x86_64", {{"url", feed.URL("/p")},
                                                              {"signature", key.Sign(package, "version:" + version)}}}}}}
                            .dump());
    feed.Routes({{"/m.json", {{"file", "m.json"}}}, {"/p", {{"file", "p"}, {"pieces", 8}, {"pause", pause}}}});
  }
  std::vector<std::string> states() {
    std::vector<std::string> out;
    for (auto& r : reports) out.push_back(r["state"].get<std::string>() + " " + r["version"].get<std::string>());
    reports.clear();
    return out;
  }
};

TEST_F(LoopTest, ANewerReleaseDownloadsOnceThenStaysReady) {
  serve("0.1.131", 0.35);
  auto l = loop();
  l->check_and_download();
  std::vector<double> progress;
  for (auto& r : reports)
    if (r["state"] == "downloading") progress.push_back(r["progress"]);
  // The first report comes before any data; a second one needs the download to outlast the 1000 ms
  // throttle, which is what the pause is for.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[0], 0);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
  EXPECT_EQ(reports.back()["progress"], 1.0);
  EXPECT_EQ(reports.back()["notes"], "what is new");
  std::vector<std::string> seen = states();
  EXPECT_EQ(seen.front(), "checking ");
  EXPECT_EQ(seen.back(), "ready 0.1.131");
  EXPECT_EQ(pending.Version(), "0.1.131");
  // Checked again: ready at once, nothing downloaded twice.
  l->check_and_download();
  EXPECT_EQ(states(), (std::vector<std::string>{"checking ", "ready 0.1.131"}));
  const std::string asked = feed.Requests();
  // The feed saw the release file twice and the package once.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), '\n'), 3);
  // Nothing newer found now: the verified download still installs at exit.
  feed.Routes({{"/m.json", {{"status", 204}}}});
  l->check_and_download();
  EXPECT_EQ(states(), (std::vector<std::string>{"checking ", "idle "}));
  EXPECT_EQ(pending.Version(), "0.1.131");
}

TEST_F(LoopTest, BadPackagesFailAndLeavePendingAsItWas) {
  serve("0.1.131");
  auto l = loop();
  l->check_and_download();
  ASSERT_TRUE(pending.Has());
  package[5] = 'x';
  serve("0.1.132");
  // Seven bytes are replaced by seven letters, 100 + 7 + 399893, so the size stays 400000 and only
  // the content differs from what was signed.
  feed.File("p", package.substr(0, 100) + "changed" + package.substr(107));
  l->check_and_download();
  EXPECT_EQ(reports.back()["state"], "failed");
  EXPECT_EQ(reports.back()["stage"], "download");
  EXPECT_EQ(reports.back()["error"], "The signature verification failed");
  EXPECT_EQ(pending.Version(), "0.1.131");
  feed.Routes({{"*", {{"status", 500}}}});
  l->check_and_download();
  EXPECT_EQ(reports.back()["stage"], "check");
  EXPECT_EQ(reports.back()["error"], "Could not fetch a valid release JSON from the remote");
  EXPECT_EQ(reports.back()["version"], "");
}

TEST_F(LoopTest, PollsAnswerWithActions) {
  serve("0.1.131");
  auto l = loop();
  l->report({.state = "idle"});
  reports.clear();
  // Install with nothing pending, odd answers and a failed poll do nothing.
  for (std::optional<std::string> answer :
       {std::optional<std::string>(R"({"action":"install"})"), std::optional<std::string>(R"([1])"),
        std::optional<std::string>(R"({"action":"check"} x)"), std::optional<std::string>()}) {
    polls = {answer};
    // The order matters. The first install finds nothing pending and returns before the deadline
    // test; [1] is no object, so the passed deadline starts a check, which fills pending. That
    // moves the deadline four hours on, so the broken JSON and the failed poll start nothing.
    l->step();
  }
  // The deadline of a loop never started has passed: one periodic check ran.
  EXPECT_EQ(installed.size(), 0u);
  ASSERT_TRUE(pending.Has());
  reports.clear();
  polls = {R"({"action":"install"})"};
  l->step();
  EXPECT_EQ(installed, std::vector<std::string>{"0.1.131"});
  // Take has emptied pending, although the install failed.
  EXPECT_FALSE(pending.Has());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["state"], "failed");
  EXPECT_EQ(reports[0]["stage"], "install");
  EXPECT_EQ(reports[0]["version"], "0.1.131");
  EXPECT_EQ(reports[0]["notes"], "");
  EXPECT_EQ(reports[0]["error"], "the disk is full");
  // A backend on another port hears the last report again before the poll.
  reports.clear();
  port = 7002;
  // This action matches no branch and the deadline is far off, so the one report expected is the
  // repeated one.
  polls = {R"({"action":""})"};
  l->step();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["port"], 7002);
  EXPECT_EQ(reports[0]["stage"], "install");
}

}  // namespace
}  // namespace tulvo::shell
