// Script runs sent to the background, against the real backend on loopback:
// their ids and list, waits for them, stopping them, the routes and the
// client's wait command.
#include "internal/server/scripts/background.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <fstream>

#include "internal/server/scripts/sandbox.h"
#include "internal/server/scripts/script_fixture_test.h"
#include "internal/server/services.h"

namespace tulvo::scripts {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using nlohmann::json;
using server::testing::Reply;
using testing::Scripted;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs scripts through the real backend. MakeServices goes in before the base SetUp runs, so the
// host that SetUp works with already has it; the sandbox and runner choices follow on top.
// TearDown drops the sandbox choice before the base takes its own things down.
struct Background : Scripted {
  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    Scripted::SetUp();
    UseSandbox(false);  // fifty runs start faster without namespaces
    bareRunner();       // scripts that sleep
  }
  void TearDown() override {
    UseSandbox(std::nullopt);
    Scripted::TearDown();
  }

  // A run sent to the background at once.
  std::shared_ptr<BgRun> start(const std::string& code, const std::string& run = "") {
    // The closing 0s is the time to wait in the foreground, so StartScript hands back a run handle
    // instead of an outcome. A helper that returns a value can't use ASSERT, so a refused start is
    // recorded as a failure and a null handle is returned.
    auto [out, bg] = StartScript(s, {.Run = run, .Timeline = tl}, tl, code, "Grade", "", 60, 0s);
    EXPECT_TRUE(bg) << out.Result.dump();
    if (bg) {
      EXPECT_EQ(out.Result["background"], bg->ID);
    }
    return bg;
  }
  fs::path flag() const { return tmp / "go"; }
  // A script that ends once flag() is there, leaving data and a picture.
  std::string untilFlag() const {
    // Dumping the path as a JSON string gives it quotes and escapes that Python also reads as a
    // string literal. The loop looks only for the file's existence, so an empty flag file is
    // enough to end it.
    return "import os, time\n"
           "while not os.path.exists(" + json(flag().string()).dump() + "):\n"
           "    time.sleep(0.02)\n"
           "open('result.json', 'w').write('{\"n\": 3}')\n"
           "open('shown-01', 'wb').write(b'\\x89PNG picture')\n";
  }
  // Sleeps for longer than the 30 seconds the tests wait for an end, so an end seen in that time
  // comes from a stop and not from the script finishing.
  static constexpr const char* kSleeps = "import time\ntime.sleep(60)\n";

  Reply at(const std::string& target) { return srv->Get(target, {{"Authorization", "Bearer tok"}}); }
  // Parses without throwing: a body that isn't JSON becomes a discarded value.
  json answer(const std::string& target) { return json::parse(at(target).body(), nullptr, false); }
  // Copies the steps while the lock is held, so the caller can read them after it is let go. The
  // run must exist, since the result of Find is used unchecked.
  std::vector<runs::Step> stepsOf(const std::string& run) {
    auto& area = runs::AgentsOf(s);
    std::lock_guard lock(area.Mu);
    return area.Find(run)->steps;
  }
};

TEST(Foreground, ReadsWholeSecondsElse90) {
  testdir::ScopedEnv keep("TULVO_RUN_FOREGROUND", "");
  ::unsetenv("TULVO_RUN_FOREGROUND");
  EXPECT_EQ(Foreground(), 90s);
  // Only a whole number from zero up counts. "0" is a real choice and gives no foreground time,
  // while "1.5" isn't cut down to 1 but falls back to 90 seconds like any other unreadable text.
  for (auto [text, want] : {std::pair{"0", 0s}, {"12", 12s}, {"soon", 90s}, {"-3", 90s},
                            {"1.5", 90s}, {"", 90s}}) {
    testdir::ScopedEnv set("TULVO_RUN_FOREGROUND", text);
    EXPECT_EQ(Foreground(), want) << text;
  }
}

TEST(WaitCommands, QuoteForAPosixShell) {
  // A single quote can't be escaped inside single quotes, so the quoting closes, adds an escaped
  // quote and opens again: it's becomes it'\''s.
  EXPECT_EQ(ShellQuote("/opt/it's here"), "'/opt/it'\\''s here'");
  // An empty argument still needs its pair of quotes, or the shell would drop the word altogether.
  EXPECT_EQ(ShellQuote(""), "''");
}

TEST_F(Background, IdsCountUpAndTheFiftyFirstPushesTheFirstOut) {
  // Keeps a handle to every run, so r1 can still be waited for and read once the list has let it
  // go.
  std::vector<std::shared_ptr<BgRun>> started;
  for (int i = 0; i < 51; ++i) started.push_back(start(kSleeps));
  ASSERT_EQ(started.size(), 51u);
  EXPECT_EQ(started[0]->ID, "r1");
  EXPECT_EQ(started[1]->ID, "r2");
  EXPECT_EQ(started[50]->ID, "r51");

  Reply gone = at("/api/background/r1");
  EXPECT_EQ(gone.result_int(), 404);
  EXPECT_EQ(json::parse(gone.body())["error"], "no background script r1");
  json list = answer("/api/background")["background"];
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list[0]["id"], "r51") << "newest first";
  EXPECT_EQ(list[49]["id"], "r2");
  // Compares the raw text because parsing into nlohmann::json sorts the keys, which would hide the
  // order the fields were sent in.
  EXPECT_THAT(at("/api/background").body(),
              StartsWith(R"({"background":[{"id":"r51","kind":"script","timeline":")" + tl +
                         R"(","label":"Grade","status":"running","started":")"));
  EXPECT_EQ(ScriptsOf(s).Running(), 50) << "r1 runs on but counts no more";

  // The empty thread here stops the scripts of the whole project, unlike in BgRunning, where it
  // matches only runs that have no thread.
  StopScripts(s, "");
  for (auto& r : started) ASSERT_TRUE(r->Done.WaitFor(30s));
  EXPECT_EQ(ScriptsOf(s).Running(), 0);
  EXPECT_EQ(started[0]->Status, "failed") << "the stop reaches runs off the list too";
  EXPECT_EQ(server::Scripts().Of(p.get()), 0);
}

TEST_F(Background, AWaitAnswersTheStateThenTheOutcomeWithItsPictures) {
  auto run = start(untilFlag());
  ASSERT_TRUE(run);
  // Subscribes after the start and before the flag is written, so the first item to be taken below
  // is the end of the run.
  auto [items, leave] = ScriptsOf(s).Subscribe();
  // An empty, unreadable or negative wait counts as none: the route answers with the state while
  // the script is still held back by the flag.
  for (const char* wait : {"", "soon", "-4"}) {
    json now = answer("/api/background/r1?wait=" + std::string(wait));
    EXPECT_EQ(now["status"], "running") << wait;
    EXPECT_TRUE(now.contains("seconds")) << now;
    EXPECT_FALSE(now.contains("answer"));
    EXPECT_EQ(now["kind"], "script");
    EXPECT_EQ(now["label"], "Grade");
  }
  // Writes the flag from a second thread about 300 ms later, so the request below is normally
  // waiting by then. The jthread joins itself when the test ends.
  std::jthread go([&] {
    std::this_thread::sleep_for(300ms);
    std::ofstream(flag()) << "";
  });
  json ended = answer("/api/background/r1?wait=60");
  EXPECT_EQ(ended["status"], "done") << ended;
  EXPECT_FALSE(ended.contains("seconds"));
  EXPECT_TRUE(ended["ended"].is_string());
  const json& env = ended["answer"];
  EXPECT_EQ(env["status"], "ok");
  // The data is what the script wrote to result.json, parsed into the answer.
  EXPECT_EQ(env["result"]["data"], json({{"n", 3}}));
  EXPECT_EQ(env["result"]["note"], "the script changed nothing");
  EXPECT_FALSE(env.contains("images")) << "pictures go as kept files";
  ASSERT_EQ(env["pictures"].size(), 1u);
  const std::string picture = env["pictures"][0];
  // The kept name is built from date, time, run id and picture number, so shown-01 of run r1 ends
  // in r1-shown-1.png. The path is relative to the engine's folder, which the next check puts in
  // front.
  EXPECT_THAT(picture, ::testing::MatchesRegex("logs/scripts/[0-9]{8}-[0-9]{6}-r1-shown-1\\.png"));
  EXPECT_TRUE(fs::exists(fs::path(e->Dir()) / picture));

  BgItem item;
  // A wait of 0s means the item must already be queued by the time the waiting request has been
  // answered.
  ASSERT_TRUE(items->Next(item, 0s));
  EXPECT_EQ(item.status, "done") << "the end is announced";
  EXPECT_FALSE(item.ended.empty());
  leave();
}

TEST_F(Background, StoppingAThreadStopsOnlyItsScripts) {
  addRun("a1");
  addRun("b1");
  auto mine = start(kSleeps, "a1");
  auto other = start(kSleeps, "b1");
  ASSERT_TRUE(mine && other);
  EXPECT_TRUE(BgRunning(s, "a1"));
  EXPECT_FALSE(BgRunning(s, "")) << "an empty thread matches only runs without one";

  // Stops the agent run and not the script itself, to show that the stop carries over to the
  // scripts started under that run.
  runs::AgentsOf(s).Stop("a1");
  ASSERT_TRUE(mine->Done.WaitFor(30s));
  // The other script has to stay unfinished for 200 ms after the first one ended; its own sleep
  // lasts far longer than that.
  EXPECT_FALSE(other->Done.WaitFor(200ms));
  EXPECT_FALSE(BgRunning(s, "a1"));
  EXPECT_TRUE(BgRunning(s, "b1"));
  json waited = answer("/api/background/" + mine->ID);
  EXPECT_EQ(waited["status"], "failed");
  // The waited answer may go on after the reason, so only its beginning is checked, while the list
  // further down gives the reason alone.
  EXPECT_THAT(waited["answer"]["error"].get<std::string>(), StartsWith("it was stopped with its turn"));
  json listed = answer("/api/background?thread=a1")["background"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["error"], "it was stopped with its turn");

  std::vector<std::string> texts;
  for (const runs::Step& step : stepsOf("a1"))
    texts.push_back(step.tool + " | " + step.text + " | " + step.status + " | " + step.note);
  // Order matters here: first the step for going to the background, then the script's own step
  // closed with the stop's reason, and last the note that the background run failed.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "run | A script goes on in the background | done | ",
                       "run | Grade | failed | it was stopped with its turn",
                       "run | Grade | failed | it failed in the background"}));
  // Runs without turns would hold the project's close up for its wait on turns.
  std::lock_guard lock(runs::AgentsOf(s).Mu);
  for (runs::Run& r : runs::AgentsOf(s).store.Runs) r.status = "done";
}

TEST_F(Background, TheScriptsRouteWaitsOrAnswersAtOnce) {
  json done = post("/api/scripts", json{{"code", "print('hi')"}}.dump());
  EXPECT_EQ(done["status"], "ok") << done;
  EXPECT_EQ(done["result"]["output"], "hi\n");
  EXPECT_TRUE(done.contains("revision"));

  json failed = post("/api/scripts", json{{"code", "raise ValueError('x')"}}.dump());
  EXPECT_EQ(failed["status"], "error");
  EXPECT_EQ(failed["error"], "exit status 1");
  EXPECT_THAT(failed["result"]["output"].get<std::string>(), HasSubstr("ValueError: x"));

  // The script can't end before the flag is written, so this answer shows that the route returns
  // while the script is still running.
  json later = post("/api/scripts", json{{"code", untilFlag()}, {"background", true}}.dump());
  EXPECT_EQ(later["status"], "ok");
  EXPECT_EQ(later["result"]["background"], "r1");
  EXPECT_EQ(later["result"]["status"], "running");
  // The expected text ends with an opening quote: the Python path that follows is quoted for the
  // shell as well.
  EXPECT_THAT(later["result"]["wait"].get<std::string>(), StartsWith("PYTHONPATH='" + h.Client + "' '"));
  EXPECT_THAT(later["result"]["wait"].get<std::string>(), ::testing::EndsWith("' -m tulvo wait r1"));

  json busy = answer("/api/agent/busy")["busy"];
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0]["id"], "r1");
  EXPECT_EQ(busy[0]["kind"], "script");
  EXPECT_EQ(busy[0]["wait"], later["result"]["wait"]);
  // The running script was started without a thread, so asking for one particular thread must not
  // list it.
  EXPECT_EQ(answer("/api/agent/busy?thread=t9"), json({{"busy", json::array()}}));
  std::ofstream(flag()) << "";
  EXPECT_EQ(answer("/api/background/r1?wait=60")["status"], "done");
  EXPECT_EQ(answer("/api/agent/busy"), json({{"busy", json::array()}}));

  int status = 0;
  // The body breaks off in the middle of the JSON, so it is refused before there is any code to
  // run.
  json bad = post("/api/scripts", "{\"code\": ", &status);
  EXPECT_EQ(status, 400);
  EXPECT_FALSE(bad.value("error", "").empty()) << bad;
  EXPECT_EQ(asScript(*p, "/api/scripts", json{{"code", "pass"}}.dump()).result_int(), 403)
      << "a running script starts no other";
  // The same route serves renders: an id beginning with j is looked up among them, and the error
  // speaks of a render, not a script.
  Reply render = at("/api/background/j4");
  EXPECT_EQ(render.result_int(), 404);
  EXPECT_THAT(render.body(), HasSubstr("no render j4"));
}

TEST_F(Background, TheEventStreamHearsOfBackgroundScripts) {
  // The feeds are taken before the start, so the message about it reaches them.
  std::vector<server::Feed> feeds = p->Services->Feeds();
  auto run = start(kSleeps);
  ASSERT_TRUE(run);
  std::string heard;
  for (auto& f : feeds) {
    std::string m;
    // Empties each feed and keeps the last background message, passing over messages of other
    // types.
    while (f.Take(m))
      if (m.find("\"type\":\"background\"") != std::string::npos) heard = m;
  }
  EXPECT_THAT(heard, StartsWith(R"({"type":"background","background":{"id":"r1","kind":"script")"));
  EXPECT_THAT(heard, HasSubstr(R"("status":"running")"));
  for (auto& f : feeds) f.End();
}

TEST_F(Background, ClosingTheProjectStopsItsScriptsAndWaitsForThem) {
  auto run = start(kSleeps);
  ASSERT_TRUE(run);
  const auto began = std::chrono::steady_clock::now();
  server::closeOpen(h, p);
  // Ten seconds is far below the script's sleep of sixty, so a close that merely waited for the
  // script would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  // Asks without waiting: the run must have ended by the time the close returns.
  EXPECT_TRUE(run->Done.Fired());
  EXPECT_EQ(run->Status, "failed");
  // Once the project is closed, a start gives an error and no run handle.
  auto [out, bg] = StartScript(s, {}, tl, "pass", "", "", 0, 0s);
  EXPECT_FALSE(bg);
  EXPECT_TRUE(out.IsErr);
}

TEST_F(Background, TheClientsWaitCommandPrintsTheOutcome) {
  // The shipped client: its runner and its wait command.
  h.Client = testing::kClient;
  auto run = start("x = sum(range(300000))\ntulvo.result({'x': 1})\n");
  ASSERT_TRUE(run);
  // The command opened by popen inherits these variables, which tell the client where the backend
  // is, how to sign in and which project to ask about.
  testdir::ScopedEnv url("TULVO_URL", "http://127.0.0.1:" + std::to_string(srv->Port()));
  testdir::ScopedEnv token("TULVO_TOKEN", "tok");
  testdir::ScopedEnv project("TULVO_PROJECT_ID", p->Id);
  // What the command prints, and how it ends.
  auto waitFor = [&](const std::string& id, std::string& printed) {
    // Standard error is joined to the output, so the message for an unknown id can be compared
    // too.
    FILE* pipe = ::popen((WaitCommand(s, id) + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    // Reads to the end of the output before closing the pipe, so the command is never cut off
    // while it still has something to print.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) printed.append(buf, n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code; a command ended by a signal is reported as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string printed;
  EXPECT_EQ(waitFor(run->ID, printed), 0) << printed;
  json said = json::parse(printed, nullptr, false);
  EXPECT_EQ(said["status"], "done") << printed;
  EXPECT_EQ(said["answer"]["result"]["data"], json({{"x", 1}}));

  std::string missing;
  EXPECT_EQ(waitFor("r9", missing), 1);
  EXPECT_EQ(missing, "tulvo wait r9: no background script r9\n");
}

}  // namespace
}  // namespace tulvo::scripts
