/*
 * Drives a telemetry Client end to end: what it queues, how a choice prunes that queue, and what a
 * flush posts and keeps. Each test gives the client a fresh temporary directory, and the checks
 * read telemetry/queue.jsonl there line by line as well as asking View. Where posts matter, a
 * local Sink server records them and its status function picks the answers, so a test can refuse,
 * fail or accept a batch by its target or header. Choose has to come before Event, Milestone or
 * Error, since nothing is recorded until the person has answered.
 */
#include "internal/telemetry/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "internal/testdir/scoped_env.h"
#include "internal/testdir/stand_in.h"
#include "internal/testdir/testdir.h"

namespace tulvo::telemetry {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testdir::StandIn;

// The queue's lines in file order, without their line feeds. A missing file gives an empty list,
// so a caller can't tell it from an empty one.
std::vector<std::string> queueLines(const testdir::TempDir& dir) {
  std::ifstream in(dir / "telemetry/queue.jsonl");
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A batch capture endpoint: keeps each post and answers what status gives.
struct Sink {
  // Guards posts, which the server's handler fills while the test's thread reads through bodies.
  std::mutex mu;
  std::vector<StandIn::Asked> posts;
  // Runs with mu held, so a replacement must not call bodies, which takes the same non-recursive
  // lock.
  std::function<int(const StandIn::Asked&)> status = [](const StandIn::Asked&) { return 200; };
  // When set, runs before the post is recorded or answered and without mu, so it can change the
  // queue while the client is still waiting for its reply.
  std::function<void()> during;
  // Declared last so that it is built after the members its handler uses and destroyed before
  // them.
  StandIn server{[this](const StandIn::Asked& a, const StandIn::Send& send) {
    if (during) during();
    int s;
    {
      std::lock_guard lock(mu);
      posts.push_back(a);
      s = status(a);
    }
    // The post is already in posts when the answer leaves, so a Flush that got its answer can be
    // checked straight away.
    send(StandIn::Reply(s, "{}"));
  }};
  // The parsed bodies of the posts to one exact target, in order of arrival. A body that isn't
  // JSON throws and fails the test.
  std::vector<json> bodies(const std::string& target) {
    std::lock_guard lock(mu);
    std::vector<json> out;
    for (const auto& p : posts)
      if (p.target == target) out.push_back(json::parse(p.body));
    return out;
  }
};

TEST(Client, RecordsNothingUntilAsked) {
  testdir::TempDir dir;
  Client c(dir.path, "http://127.0.0.1:1", "1.0");
  EXPECT_FALSE(c.Event("project_opened", {{"open", 1}}));
  EXPECT_FALSE(c.Milestone("first_project"));
  // Filled by position: kind, type, message, stack, time and app.
  EXPECT_FALSE(c.Error(Report{"crash", "t", "m", "", 0, {}}));
  auto v = c.View();
  EXPECT_FALSE(v.asked);
  EXPECT_FALSE(v.milestones_asked);
  EXPECT_TRUE(v.install_id.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "telemetry/queue.jsonl"));
}

// Either switch alone forces telemetry off: the variable's value is trimmed and compared without
// case, and the policy file's is compared without case.
TEST(Client, IsForcedOffByTheEnvironmentOrAStudioPolicy) {
  testdir::TempDir dir;
  EXPECT_FALSE(Forced(dir.path));
  {
    // Held in a block of its own, as the variable must be gone before the policy cases, two of
    // which expect false.
    testdir::ScopedEnv env("TULVO_TELEMETRY", "  OFF \n");
    EXPECT_TRUE(Forced(dir.path));
  }
  struct Case {
    const char* policy;
    bool forced;
  } cases[] = {
      {R"({"telemetry": "oFF"})", true}, {R"({"telemetry": "on"})", false}, {"{telemetry", false}};
  for (const auto& c : cases) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // Forced reads it, and each case overwrites the one before.
    std::ofstream(dir / "policy.json") << c.policy;
    EXPECT_EQ(Forced(dir.path), c.forced) << c.policy;
  }
  std::ofstream(dir / "policy.json") << R"({"telemetry": "off"})";
  Client c(dir.path, "http://127.0.0.1:1", "1.0");
  // The choice is saved even while forced off, but the view shows all three parts as false.
  auto [v, saved] = c.Choose(true, true, true);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(v.forced);
  EXPECT_FALSE(v.crash || v.usage || v.milestones);
  EXPECT_FALSE(c.Event("project_opened", {{"open", 1}}));
  EXPECT_FALSE(c.Reports());
  // Send asks Reports first, so this ends with kNoReports before any post is tried.
  EXPECT_EQ(c.Send({}, "words", "Linux", "").error().message(), kNoReports);
}

TEST(Client, KeepsOnlyTheSchemasPropertiesOfTheirKinds) {
  testdir::TempDir dir;
  Client c(dir.path, "", "1.0");
  c.User = [] { return "user_1"; };
  c.Mode = [] { return "lite"; };
  // The arguments are crash, usage and milestones, in that order. Crash reports stay off here,
  // which leaves the queue to events and milestones.
  ASSERT_TRUE(c.Choose(false, true, true).second);
  // An event is accepted even when some of its properties are not: theme goes for its slash, extra
  // because the schema has no such key, and windows stays.
  EXPECT_TRUE(c.Event("window_opened", {{"windows", 2}, {"theme", "a/b"}, {"extra", "x"}}));
  // Four properties fail in four ways: 65 bytes is one over the limit, an empty text is no word,
  // true is no number and 1 is no boolean. That leaves ok alone.
  EXPECT_TRUE(c.Event("render_done", {{"format", std::string(65, 'a')},
                                      {"length", ""},
                                      {"seconds", true},
                                      {"gpu", 1},
                                      {"ok", true}}));
  // The colon and the at sign rule out both values, so the line is written without a props key at
  // all.
  EXPECT_TRUE(c.Event("command_used", {{"command", "a:b"}, {"by", "me@x"}}));
  // A number may come as text: "24.5" is stored as 24.5.
  EXPECT_TRUE(c.Event("project_created", {{"fps", "24.5"}, {"w", 1920}}));
  // The schema lists milestones among its allowed names, yet Event turns them down: they have to
  // go through Milestone, which counts each one once.
  EXPECT_FALSE(c.Event("first_project", {}));
  EXPECT_FALSE(c.Event("no_such_event", {}));
  EXPECT_TRUE(c.Milestone("first_project"));
  EXPECT_FALSE(c.Milestone("first_project"));
  auto lines = queueLines(dir);
  // Four accepted events and one milestone. The refused calls, the repeated milestone among them,
  // add no line.
  ASSERT_EQ(lines.size(), 5u);
  auto first = json::parse(lines[0])["event"];
  EXPECT_EQ(first["props"], json({{"windows", 2.0}}));
  EXPECT_EQ(first["user"], "user_1");
  EXPECT_EQ(first["app"],
            json({{"version", "1.0"}, {"os", "linux"}, {"arch", "amd64"}, {"mode", "lite"}}));
  EXPECT_EQ(json::parse(lines[1])["event"]["props"], json({{"ok", true}}));
  EXPECT_FALSE(json::parse(lines[2])["event"].contains("props"));
  EXPECT_EQ(json::parse(lines[3])["event"]["props"], json({{"fps", 24.5}, {"w", 1920.0}}));
  auto milestone = json::parse(lines[4])["event"];
  EXPECT_EQ(milestone["name"], "first_project");
  // A milestone carries no user, although User is set and the events before it carry one.
  EXPECT_FALSE(milestone.contains("user"));
  // The page gets its analytics settings once both key and address are set; either one missing
  // leaves them out.
  EXPECT_FALSE(c.View().posthog) << "no analytics key";
  c.PosthogKey = "phc_1";
  EXPECT_FALSE(c.View().posthog) << "no analytics address";
  c.PosthogHost = "http://127.0.0.1:9";
  auto posthog = c.View().posthog;
  ASSERT_TRUE(posthog);
  EXPECT_EQ(posthog->id, "user_1");
  // The milestone stays reached for a client made afresh.
  Client again(dir.path, "", "1.0");
  EXPECT_FALSE(again.Milestone("first_project"));
  // The new client finds the five lines the first one left in the same directory, as the queue
  // lives on disk.
  EXPECT_EQ(again.View().waiting, 5);
}

TEST(Client, SavesTheChoiceAndPrunesTheQueueToIt) {
  testdir::TempDir dir;
  Client c(dir.path, "", "1.0");
  auto [v, saved] = c.Choose(true, true, true);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(v.asked && v.milestones_asked);
  // A version 4 UUID is 36 characters grouped 8-4-4-4-12. Index 14 opens the third group and holds
  // the version, 4; index 19 opens the fourth and holds the variant, one of 8, 9, a or b.
  EXPECT_EQ(v.install_id.size(), 36u);
  EXPECT_EQ(v.install_id[14], '4');
  EXPECT_NE(std::string("89ab").find(v.install_id[19]), std::string::npos);
  auto file = json::parse(std::ifstream(dir / "telemetry.json"));
  EXPECT_EQ(file["install_id"], v.install_id);
  EXPECT_EQ(file["policy"], 1);
  // The file must be readable and writable by its owner and closed to everyone else.
  EXPECT_EQ(
      std::filesystem::status(dir / "telemetry.json").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  c.Event("project_opened", {{"open", 1}});
  c.Milestone("first_clip");
  Report r;
  r.kind = "render";
  r.message = std::string(600, 'x');
  c.Error(r);
  // The report is the third line, after the event and the milestone, and its 600 bytes have been
  // cut to 500.
  EXPECT_EQ(json::parse(queueLines(dir)[2])["report"]["message"].get<std::string>().size(), 500u);

  // A nullopt leaves that part of the choice as it was. Turning usage off prunes project_opened,
  // while the milestone and the report stay: three lines become two.
  c.Choose(std::nullopt, false, std::nullopt);
  auto lines = queueLines(dir);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(json::parse(lines[0])["event"]["name"], "first_clip");
  // With crash off too, the report goes and the milestone is the one line left.
  c.Choose(false, std::nullopt, std::nullopt);
  EXPECT_EQ(queueLines(dir).size(), 1u);
  EXPECT_EQ(c.View().waiting, 1);
  // Everything off again keeps the install's identity.
  auto off = c.Choose(false, false, false).first;
  EXPECT_EQ(off.install_id, v.install_id);
  EXPECT_EQ(off.waiting, 0);
}

TEST(Client, FlushesNothingWithoutConsent) {
  testdir::TempDir dir;
  Sink sink;
  Client c(dir.path, sink.server.URL() + "/t/", "1.0");
  EXPECT_FALSE(c.Event("project_opened", {{"open", 1}}));
  // With no choice there is neither an install id nor a line, and Flush returns success before
  // building a batch.
  EXPECT_TRUE(c.Flush({}, 5s));
  c.Choose(true, true, std::nullopt);
  c.Event("project_opened", {{"open", 1}});
  // Withdrawing consent prunes the line queued just above, so the next flush has nothing to post.
  c.Choose(false, false, std::nullopt);
  EXPECT_TRUE(c.Flush({}, 5s));
  EXPECT_EQ(sink.server.Count(), 0);
}

TEST(Client, SendsBatchesInTheSchemaScrubbedAndSignedForAUser) {
  ::setenv("HOME", "/home/ada", 1);
  testdir::TempDir dir;
  Sink sink;
  Client c(dir.path, sink.server.URL() + "/t/", "2.1");
  std::string user;
  // Reads the variable at each call, so the first event is recorded with no user and the second
  // with user_9.
  c.User = [&] { return user; };
  c.Token = [](std::stop_token) { return "tok"; };
  auto v = c.Choose(true, true, std::nullopt).first;
  c.Event("project_opened", {{"open", 2}});
  user = "user_9";
  c.Event("agent_run", {{"agent", "builtin"}, {"ok", true}});
  c.Error(Report{"import",
                 "/home/ada/x.go:3",
                 "can't read /home/ada/Movies/a.mov for ada@x.org",
                 "at /srv/tulvo/internal/read.go:12",
                 0,
                 {}});
  ASSERT_TRUE(c.Flush({}, 10s));
  // The client was given an address ending in a slash, and the target still has a single one
  // between t and events.
  auto events = sink.bodies("/t/events");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["install_id"], v.install_id);
  ASSERT_EQ(events[0]["events"].size(), 2u);
  EXPECT_EQ(events[0]["events"][0]["name"], "project_opened");
  EXPECT_EQ(events[0]["events"][0]["props"], json({{"open", 2.0}}));
  EXPECT_EQ(events[0]["events"][1]["user"], "user_9");
  auto reports = sink.bodies("/t/errors");
  ASSERT_EQ(reports.size(), 1u);
  auto rep = reports[0]["reports"][0];
  // The home directory becomes a tilde first. A source path then keeps its last two parts and its
  // line number, so the place in the code stays readable.
  EXPECT_EQ(rep["type"], "~/x.go:3");
  // The film's path has no source extension, so the whole of it is replaced, as is the mail
  // address.
  EXPECT_EQ(rep["message"], "can't read <path> for <email>");
  EXPECT_EQ(rep["stack"], "at internal/read.go:12");
  for (const auto& p : sink.posts) {
    EXPECT_EQ(p.Header("content-type"), "application/json");
    // One event with a user signs the whole events batch, the anonymous event included; the errors
    // batch goes unsigned.
    EXPECT_EQ(p.Header("authorization"), p.target == "/t/events" ? "Bearer tok" : "") << p.target;
  }
  EXPECT_EQ(c.View().waiting, 0);
  // An emptied queue leaves no file behind, rather than one of zero length.
  EXPECT_FALSE(std::filesystem::exists(dir / "telemetry/queue.jsonl"));
}

TEST(Client, KeepsWhatWasNotDeliveredAndSaysWhy) {
  testdir::TempDir dir;
  Sink sink;
  Client c(dir.path, sink.server.URL(), "1.0");
  c.Choose(true, true, std::nullopt);
  c.Event("project_opened", {{"open", 1}});
  c.Error(Report{"http", "500", "m", "", 0, {}});
  // The two batches are judged apart: the events fail with 503 and stay queued, while the report
  // is accepted and leaves.
  sink.status = [](const StandIn::Asked& a) { return a.target == "/events" ? 503 : 200; };
  auto st = c.Flush({}, 10s);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "/events: 503 Service Unavailable");
  auto lines = queueLines(dir);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(json::parse(lines[0]).contains("event"));

  // A malformed batch can't be cured by waiting: it goes, but the flush
  // says it was refused.
  sink.status = [](const StandIn::Asked&) { return 400; };
  st = c.Flush({}, 10s);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "/events: 400 Bad Request");
  EXPECT_EQ(c.View().waiting, 0);
}

TEST(Client, TriesARefusedBatchOnceWithAFreshTokenThenDropsIt) {
  testdir::TempDir dir;
  Sink sink;
  Client c(dir.path, sink.server.URL(), "1.0");
  std::vector<std::string> tokens = {"old", "new"};
  size_t asked = 0;
  c.User = [] { return "user_1"; };
  // Hands out the tokens in turn and then repeats the last: old, new, new and so on.
  c.Token = [&](std::stop_token) { return tokens[std::min(asked++, tokens.size() - 1)]; };
  sink.status = [](const StandIn::Asked& a) {
    return a.Header("authorization") == "Bearer new" ? 200 : 401;
  };
  c.Choose(false, true, std::nullopt);
  c.Event("project_opened", {{"open", 1}});
  ASSERT_TRUE(c.Flush({}, 10s));
  // The first post carries old and gets 401, the second carries new and gets 200. The flush counts
  // as a success, so the first refusal isn't reported.
  EXPECT_EQ(sink.posts.size(), 2u);
  EXPECT_EQ(c.View().waiting, 0);

  // The same token again can't cure it: the batch goes, refused, and the
  // next flush posts nothing.
  tokens = {"stale"};
  asked = 0;
  c.Event("project_opened", {{"open", 1}});
  auto st = c.Flush({}, 10s);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "/events: 401 Unauthorized");
  // The second request for a token gives stale again, so no second post is made: two from before
  // and one now.
  EXPECT_EQ(sink.posts.size(), 3u);
  EXPECT_EQ(c.View().waiting, 0);
  EXPECT_TRUE(c.Flush({}, 10s));
  EXPECT_EQ(sink.posts.size(), 3u);

  // An unsigned batch refused outright goes too.
  sink.status = [](const StandIn::Asked&) { return 403; };
  // Crash reports were off until now, and Error would have queued nothing.
  c.Choose(true, std::nullopt, std::nullopt);
  c.Error(Report{"http", "500", "m", "", 0, {}});
  st = c.Flush({}, 10s);
  ASSERT_FALSE(st);
  // Reports are never signed, so there is no token to renew and the 403 settles it after one post.
  EXPECT_EQ(st.error().message(), "/errors: 403 Forbidden");
  EXPECT_EQ(c.View().waiting, 0);
}

TEST(Client, AFlushEndsWithinItsTimeWhenNothingAnswers) {
  testdir::TempDir dir;
  // Takes the posts and never answers them.
  std::mutex mu;
  // The _any kind is needed, as it can wait on a stop token.
  std::condition_variable_any cv;
  std::stop_source done;
  StandIn silent{[&](const StandIn::Asked&, const StandIn::Send&) {
    std::unique_lock lock(mu);
    // The predicate is always false, so the handler leaves only when done is stopped.
    cv.wait(lock, done.get_token(), [] { return false; });
  }};
  Client c(dir.path, silent.URL(), "1.0");
  c.User = [] { return "user_1"; };
  // A refresh against an identity service that is as silent: it gives up
  // at its own 20 s limit, or when told to stop.
  std::atomic<int> tokens = 0;
  c.Token = [&](std::stop_token stop) {
    ++tokens;
    std::mutex m;
    std::condition_variable_any wait;
    std::unique_lock lock(m);
    wait.wait_for(lock, stop, 20s, [] { return false; });
    return std::string(stop.stop_requested() ? "" : "tok");
  };
  c.Choose(true, true, std::nullopt);
  c.Event("project_opened", {{"open", 1}});
  c.Error(Report{"http", "500", "m", "", 0, {}});

  const auto start = std::chrono::steady_clock::now();
  // The token request uses up the two seconds before it is stopped. Each post that follows has no
  // time left and gets the floor of 1 ms, so the flush ends soon after the limit.
  EXPECT_FALSE(c.Flush({}, 2s));
  const auto took = std::chrono::steady_clock::now() - start;
  // The handlers have no other way out, so this has to come before silent is destroyed.
  done.request_stop();
  cv.notify_all();
  EXPECT_GE(tokens, 1);
  EXPECT_LT(took, 3s) << std::chrono::duration<double>(took).count() << " s";
  EXPECT_EQ(c.View().waiting, 2) << "what was not delivered waits";
}

TEST(Client, AFlushDropsOnlyTheLinesItSentWhenTheQueueWasTrimmedMeanwhile) {
  testdir::TempDir dir;
  Sink sink;
  Client c(dir.path, sink.server.URL(), "1.0");
  c.Choose(true, true, std::nullopt);
  for (int i = 0; i < 3; ++i) c.Event("project_opened", {{"open", i}});
  // While the events are on their way, enough come to pass the queue's
  // limit, so the trim drops the oldest lines, the sent ones too.
  std::vector<std::string> before;
  // Runs on the server's side during a post. Flush doesn't hold mu_ then, which lets these events
  // reach the queue.
  sink.during = [&] {
    // Filled by the first post, so a later one leaves the queue alone.
    if (!before.empty()) return;
    // One real event's line, copied past the trim's size in one write (an
    // event at a time takes too long on a busy machine), then one more
    // event, which trims.
    c.Event("render_done", {{"format", std::string(64, 'f')}, {"length", std::string(64, 'l')}});
    const std::string line = queueLines(dir).back() + "\n";
    std::string padding;
    while (padding.size() < (6u << 20)) padding += line;
    // Closed at the end of the statement, so all of the padding is in the file when the next event
    // looks at its size.
    std::ofstream(dir / "telemetry/queue.jsonl", std::ios::app) << padding;
    c.Event("render_done", {{"format", std::string(64, 'f')}, {"length", std::string(64, 'l')}});
    before = queueLines(dir);
  };
  auto st = c.Flush({}, 30s);
  ASSERT_TRUE(st) << st.error().message();
  ASSERT_FALSE(before.empty());
  // With a render_done line in front, the three project_opened lines that were sent are already
  // gone.
  ASSERT_EQ(json::parse(before.front())["event"]["name"], "render_done") << "no trim";
  // Flush looks for its lines by their bytes, finds none and keeps the rest. Dropping the first
  // three by position would have lost three that were never sent.
  EXPECT_EQ(queueLines(dir), before);
  EXPECT_EQ(c.View().waiting, int64_t(before.size()));
}

TEST(Client, SendsAsSoonAsFiftyItemsWait) {
  testdir::TempDir dir;
  Sink sink;
  auto c = std::make_shared<Client>(dir.path, sink.server.URL(), "1.0");
  c->Choose(false, true, std::nullopt);
  // Destroyed before c and sink: the jthread asks for a stop and joins, and the stop wakes Run
  // from its wait.
  std::jthread sender([c](std::stop_token stop) { c->Run(stop); });
  for (int i = 0; i < 50; ++i) c->Event("project_opened", {{"open", i}});
  // Waits at most 500 times 20 ms, or 10 s. Run's own interval is 900 s, so a delivery within this
  // time has to come from the queue's length.
  for (int i = 0; i < 500 && c->View().waiting > 0; ++i) std::this_thread::sleep_for(20ms);
  // One post with all 50 events shows that the sender wasn't woken earlier.
  ASSERT_EQ(sink.bodies("/events").size(), 1u);
  EXPECT_EQ(sink.bodies("/events")[0]["events"].size(), 50u);
}

TEST(Client, SendsAProblemReportAtOnce) {
  testdir::TempDir dir;
  Sink sink;
  Client c(dir.path, sink.server.URL(), "1.0");
  // No choice has been made here: a report the person writes needs an address and no force, not
  // consent to the rest.
  EXPECT_TRUE(c.Send({}, std::string(2100, 'w'), "Debian 12", "log /home/x/a.txt"));
  auto bodies = sink.bodies("/errors");
  ASSERT_EQ(bodies.size(), 1u);
  auto r = bodies[0]["reports"][0];
  EXPECT_EQ(r["kind"], "report");
  EXPECT_EQ(r["type"], "Debian 12");
  EXPECT_EQ(r["message"].get<std::string>().size(), 2000u);
  EXPECT_EQ(r["stack"], "log <path>");
  EXPECT_EQ(bodies[0]["install_id"].get<std::string>().size(), 36u);
  // The id in the post was made for that post and isn't kept, so sending a report doesn't give the
  // install an identity.
  EXPECT_TRUE(c.View().install_id.empty());
  sink.status = [](const StandIn::Asked&) { return 403; };
  EXPECT_EQ(c.Send({}, "w", "s", "").error().message(), "the report was refused: 403 Forbidden");
  // Without an address there is nowhere to send, which gives the same message as being forced off.
  EXPECT_EQ(Client(dir.path, "", "1").Send({}, "w", "s", "").error().message(), kNoReports);
}

}  // namespace
}  // namespace tulvo::telemetry
