#include "internal/server/agent/setup/program_setup_routes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/agent/setup/acp_agent_test.h"
#include "internal/server/agent/setup/program_setup.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/testdir/scoped_env.h"

namespace tulvo::setup {
namespace {

using nlohmann::json;
using server::testing::Reply;
using testdir::ScopedEnv;

// The stream is a temporary, closed at the end of its statement; a script still open for writing
// could not be run.
void script(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The real host on a loopback port with a project open, on a machine whose
// only agent programs are the stand-ins put in bin, with no credentials.
struct ProgramSetupRoutes : server::testing::HostFixture {
  std::string bin = tmp / "bin";
  // With HOME in the temporary folder, the sign-ins of whoever runs the tests are not found.
  ScopedEnv home{"HOME", tmp / "home"};
  ScopedEnv path{"PATH", bin + ":/usr/bin:/bin"};
  // Covers keys set in the developer's own shell, which would otherwise make a card read as signed
  // in.
  ScopedEnv codexHome{"CODEX_HOME", ""}, openai{"OPENAI_API_KEY", ""},
      codexKey{"CODEX_API_KEY", ""}, geminiKey{"GEMINI_API_KEY", ""};
  std::unique_ptr<server::testing::Served> srv;
  std::shared_ptr<server::Proj> p;
  std::shared_ptr<server::Messages::Queue> events;
  std::function<void()> unsubscribe;

  void SetUp() override {
    HostFixture::SetUp();
    h.Key = server::NewSecret();
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
    srv = serveGuarded();
    // Subscribed before a test body runs, so setupEvents sees the very first start.
    std::tie(events, unsubscribe) = h.AppSubs.Subscribe();
    // The browser the desktop would open notes the address instead.
    script(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + (tmp / "opened") + "'\n");
  }
  void TearDown() override {
    // Comes first because running tasks still send events and use the scripts in the temporary
    // folder. A test that starts a held sign-in must call release, or this goes on waiting.
    AgentSetupOf(h).WaitTasks();
    unsubscribe();
    srv.reset();
    HostFixture::TearDown();
  }

  // Claude Code as a shell script: "auth status" answers the file signed,
  // "auth login" prints two pages and ends with the file login-status's
  // status once the file release exists.
  void claude() {
    // The first address goes to stderr and the second to stdout, so both streams have to be read.
    // With a single argument, "$1 $2" ends in a blank, which is why the version case is written
    // '--version ' with one. Paths through $T are unquoted, so the temporary folder's name must
    // hold no spaces.
    script(bin + "/claude",
           "#!/bin/sh\nT='" + tmp.path +
               "'\n"
               "case \"$1 $2\" in\n"
               "'auth status') echo \"{\\\"loggedIn\\\":$(cat $T/signed 2>/dev/null "
               "|| echo false)}\";;\n"
               "'auth login') echo 'Opening https://claude.test/login?c=1' >&2\n"
               "  echo 'or visit https://claude.test/other'\n"
               "  while [ ! -e $T/release ]; do sleep 0.02; done\n"
               "  exit $(cat $T/login-status 2>/dev/null || echo 0);;\n"
               "'--version ') echo '2.0.14 (Claude Code)';;\n"
               "esac\n");
  }
  // The ACP agent as the program named, in the mode AGENT_MODE gives.
  void acpAgent(const std::string& program) {
    testing::WriteAcpAgent(tmp / "agent.py");
    // AGENT_MODE is read when the program starts, so a test picks the mode with a ScopedEnv set
    // before its request. The last argument names the file where the agent notes what it was told.
    script(bin + "/" + program, "#!/bin/sh\nexec '" + (tmp / "agent.py") + "' \"$AGENT_MODE\" '" +
                                    (tmp / "said.jsonl") + "'\n");
  }

  Reply send(server::http::verb method, const std::string& target) {
    return server::testing::Send(srv->Port(), method, target, {{"Authorization", "Bearer tok"}},
                                 "");
  }
  json get(const std::string& target) {
    Reply r = send(server::http::verb::get, target);
    EXPECT_EQ(r.result_int(), 200) << target << ": " << r.body();
    // Parsed without exceptions: a body that is not JSON becomes a discarded value, and the check
    // above has already printed the body if the status was wrong.
    return json::parse(r.body(), nullptr, false);
  }
  json post(const std::string& target, int status = 200) {
    Reply r = send(server::http::verb::post, target);
    EXPECT_EQ(r.result_int(), status) << target << ": " << r.body();
    return json::parse(r.body(), nullptr, false);
  }
  // Reads the target until the member has the value, for up to 10 s.
  json until(const std::string& target, const std::string& key, const json& want) {
    // On a time-out the last reading is returned without a failure, so callers must check the
    // member again. A missing member reads as null.
    json got;
    for (int i = 0; i < 400; ++i) {
      got = get(target);
      if (got.value(key, json()) == want) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return got;
  }
  int setupEvents() {
    // Takes the events off the queue without waiting, so a second call counts just the newer ones,
    // and events of other types are dropped. Call it after WaitTasks, when the end has been sent.
    int n = 0;
    for (std::string m; events->Next(m, std::chrono::milliseconds(0));)
      n += json::parse(m) == json{{"type", "setup"}};
    return n;
  }
  std::string opened() {
    for (int i = 0; i < 400; ++i) {
      if (std::filesystem::exists(tmp / "opened")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return server::testing::slurp(tmp / "opened");
  }
  // The file stays, so later sign-ins in the same test run straight through unless it is removed
  // first.
  void release() { std::ofstream(tmp / "release") << ""; }
};

TEST_F(ProgramSetupRoutes, AClaudeSignInShowsItsFirstPageWhileItRuns) {
  claude();
  json before = get("/api/claude");
  EXPECT_EQ(before, (json{{"installed", true}, {"signed_in", false}, {"path", bin + "/claude"}}));
  // Before a first sign-in there is no kept address, so there is nothing to open.
  EXPECT_EQ(post("/api/claude/open-login", 409), (json{{"error", "no sign-in is under way"}}));

  // Started through a project's routes and read below through the project-less ones: both reach
  // the host's one area.
  json started = post("/p/p1/api/claude/login");
  EXPECT_EQ(started["signing_in"], true) << started;
  json shown = until("/api/claude", "login_url", "https://claude.test/login?c=1");
  EXPECT_EQ(shown["login_url"], "https://claude.test/login?c=1")
      << "the first page wins: " << shown;
  // A second request while one runs gets the running state back and starts nothing; the event
  // count further down would be higher otherwise.
  EXPECT_EQ(post("/api/agents/claude/login")["signing_in"], true) << "one sign-in at a time";
  json card = get("/api/agents/claude/setup");
  EXPECT_EQ(card["signing_in"], true);
  EXPECT_EQ(card["login_url"], "https://claude.test/login?c=1");

  EXPECT_EQ(post("/api/claude/open-login"), (json{{"url", "https://claude.test/login?c=1"}}));
  EXPECT_EQ(opened(), "https://claude.test/login?c=1\n");

  // Written before release, so that "auth status" already answers true when it is asked again at
  // the end of the sign-in.
  std::ofstream(tmp / "signed") << "true";
  release();
  AgentSetupOf(h).WaitTasks();
  // The exact comparison also shows that signing_in, login_url and error are gone from the answer.
  EXPECT_EQ(get("/api/claude"),
            (json{{"installed", true}, {"signed_in", true}, {"path", bin + "/claude"}}))
      << "Forget asked Claude Code again";
  // The second address printed causes no event of its own, which would have made four.
  EXPECT_EQ(setupEvents(), 3) << "the start, the page and the end";
  // The address is no longer shown by the reads, yet it can still be opened until another sign-in
  // starts.
  EXPECT_EQ(post("/api/agents/claude/open-login")["url"], "https://claude.test/login?c=1")
      << "the page stays after the sign-in";
}

TEST_F(ProgramSetupRoutes, AClaudeSignInThatFailsSaysSo) {
  claude();
  // The exit status and release are both in place before the login starts, so the script prints
  // its pages and ends with 1 at once.
  std::ofstream(tmp / "login-status") << 1;
  release();
  post("/api/claude/login");
  AgentSetupOf(h).WaitTasks();
  json got = get("/api/claude");
  EXPECT_EQ(got["error"], "The sign-in didn't finish. Try again.") << got;
  EXPECT_FALSE(got.contains("signing_in"));
  // The same failure has to reach the flags other parts of the server read, not just the page's
  // JSON.
  EXPECT_TRUE(ClaudeProgress(h).failed);
  EXPECT_FALSE(ClaudeProgress(h).installing);
}

// A stand-in npm registry on a loopback port serving one package, Claude
// Code, whose program is the test stand-in of Claude Code.
struct Registry {
  std::string tarball, integrity;
  bool tampered = false;  // the packument names another digest
  // Declared last and so destroyed first, before the strings its handler reads.
  std::unique_ptr<server::testing::Served> srv;

  explicit Registry(const std::string& dir) {
    // npm expects a tarball's files under one top folder, here named package.
    const std::string pkg = dir + "/package";
    std::filesystem::create_directories(pkg);
    std::ofstream(pkg + "/package.json")
        << R"({"name":"@anthropic-ai/claude-code","version":"9.9.9","bin":{"claude":"cli.mjs"}})";
    std::filesystem::copy_file(TULVO_SOURCE_DIR "/agent/testdata/fake-claude.mjs", pkg + "/cli.mjs");
    const std::string tgz = dir + "/claude-code.tgz";
    // The integrity text is the raw SHA-512 digest in base64, on one line: -w0 keeps base64 from
    // wrapping it and from ending it with a newline.
    EXPECT_EQ(std::system(("tar czf '" + tgz + "' -C '" + dir + "' package && openssl dgst " +
                           "-sha512 -binary '" + tgz + "' | base64 -w0 > '" + dir + "/sum'")
                              .c_str()),
              0);
    tarball = server::testing::slurp(tgz);
    integrity = "sha512-" + server::testing::slurp(dir + "/sum");
    // The handler holds this, so a Registry must not be moved or copied once made. It reads srv's
    // port when a request comes, as srv is not yet set while this line runs.
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) {
          res.result(200);
          // Any path ending in .tgz gets the tarball and any other the package's description,
          // whatever name was asked for.
          if (req.path.ends_with(".tgz")) {
            res.set(server::http::field::content_type, "application/octet-stream");
            res.body() = tarball;
            return;
          }
          const std::string at = "http://127.0.0.1:" + std::to_string(srv->Port());
          // The wrong digest still has the right shape: 64 bytes make 88 characters of base64, 86
          // and two for padding. npm therefore reads it as a digest and refuses the tarball for
          // not matching.
          json version{{"name", "@anthropic-ai/claude-code"},
                       {"version", "9.9.9"},
                       {"bin", {{"claude", "cli.mjs"}}},
                       {"dist",
                        {{"tarball", at + "/claude-code-9.9.9.tgz"},
                         {"integrity", tampered ? "sha512-" + std::string(86, 'A') + "==" : integrity}}}};
          res.set(server::http::field::content_type, "application/json");
          res.body() = json{{"name", "@anthropic-ai/claude-code"},
                            {"dist-tags", {{"latest", "9.9.9"}}},
                            {"versions", {{"9.9.9", version}}}}
                           .dump();
        });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(srv->Port()) + "/"; }
};

TEST_F(ProgramSetupRoutes, AnInstallTakesClaudeCodeFromNpmIntoTheAppsFolder) {
  Registry registry(tmp / "registry");
  // npm fetches a package whose digest is wrong again, for over a minute.
  ScopedEnv retries{"npm_config_fetch_retries", "0"};
  // The refused package goes first, so the second case also shows that a failed install leaves
  // nothing in the way of the next and that its error is cleared.
  struct Case {
    const char* name;
    bool tampered;
  } cases[] = {{"a package whose digest npm does not match", true},
               {"the package as published", false}};
  for (const Case& c : cases) {
    registry.tampered = c.tampered;
    h.ClaudeRegistry = registry.url();
    json started = post("/api/agents/claude/install");
    EXPECT_EQ(started["installed"], false) << c.name;
    AgentSetupOf(h).WaitTasks();
    json card = get("/api/claude");
    if (c.tampered) {
      EXPECT_EQ(card, (json{{"installed", false},
                            {"signed_in", false},
                            {"error",
                             "Claude Code did not install. Check the internet connection and try "
                             "again."}}))
          << c.name;
      continue;
    }
    // The path lies in the app's own folder and not in bin, and no error member is left over from
    // the first case.
    EXPECT_EQ(card, (json{{"installed", true},
                          {"signed_in", true},
                          {"path", h.App + "/claude-code/bin/claude"}}))
        << c.name;
    EXPECT_EQ(get("/api/agents/claude/setup")["installed"], true);
  }
  // Two cases with two events each. The queue is emptied here, before the install below adds more.
  EXPECT_EQ(setupEvents(), 4) << "each install's start and end";

  // The maker's script is the other road, once its address and digest are set.
  h.ClaudeInstallURL = "http://vendor.test/install.sh";
  h.ClaudeInstallSum = std::string(64, 'a');
  // Takes the npm copy away, so the program is absent again when the second road is tried.
  std::filesystem::remove_all(h.App + "/claude-code");
  // The refusal may come before the answer is written.
  const json answer = post("/api/claude/install");
  EXPECT_TRUE(answer.value("installing", false) || answer.contains("error")) << answer;
  AgentSetupOf(h).WaitTasks();
  EXPECT_EQ(get("/api/claude")["error"],
            "Claude Code did not install. Check the internet connection and try again.")
      << "an address that is not https is never fetched";
}

TEST_F(ProgramSetupRoutes, CodexAndGeminiSignInOverAcp) {
  // The third column is the sign-in method the agent must be asked for; it is looked up in the
  // agent's notes at the end of each round.
  struct Case {
    const char* id;
    const char* program;
    const char* method;
  } cases[] = {{"codex", "codex-acp", "chatgpt"}, {"gemini", "gemini", "oauth-personal"}};
  for (const auto& c : cases) {
    const std::string card = std::string("/api/agents/") + c.id + "/setup";
    acpAgent(c.program);
    // Clears what the round before left: with release still there, the Gemini sign-in would not be
    // held, and its page might be gone before it was read.
    std::filesystem::remove(tmp / "said.jsonl");
    std::filesystem::remove(tmp / "release");
    // Both variables are set before the login request, since the agent takes its environment when
    // it is started.
    ScopedEnv mode("AGENT_MODE", "ok");
    ScopedEnv hold("HOLD_UNTIL", tmp / "release");
    EXPECT_EQ(get(card)["installed"], true) << c.id;
    EXPECT_EQ(post(std::string("/api/agents/") + c.id + "/open-login", 409),
              (json{{"error", "no sign-in page to open"}}));
    EXPECT_EQ(post(std::string("/p/p1/api/agents/") + c.id + "/login")["signing_in"], true);
    json shown = until(card, "login_url", "https://auth.test/device?code=XY-12");
    EXPECT_EQ(shown["login_url"], "https://auth.test/device?code=XY-12") << shown;
    EXPECT_EQ(post(std::string("/api/agents/") + c.id + "/open-login")["url"],
              "https://auth.test/device?code=XY-12");
    release();
    AgentSetupOf(h).WaitTasks();
    json after = get(card);
    EXPECT_FALSE(after.contains("signing_in")) << after;
    // Unlike Claude Code's, this sign-in's address is not kept: open-login has something to give
    // only while it runs.
    EXPECT_FALSE(after.contains("login_url")) << after;
    EXPECT_FALSE(after.contains("error")) << after;
    // For codex the text looked for is "methodId":"chatgpt", with the closing quote, so a longer
    // method name would not match.
    EXPECT_NE(server::testing::slurp(tmp / "said.jsonl")
                  .find(std::string(R"("methodId":")") + c.method + "\""),
              std::string::npos)
        << c.id;
  }
  // The file gathers the openings of both rounds, so this shows at least one of them reached the
  // browser.
  EXPECT_NE(opened().find("https://auth.test/device?code=XY-12"), std::string::npos);
}

TEST_F(ProgramSetupRoutes, ACodexSignInWhoseAgentStopsFailsUnlessCredentialsCame) {
  acpAgent("codex-acp");
  // In this mode the agent ends before the sign-in is done.
  ScopedEnv mode("AGENT_MODE", "early");
  post("/api/agents/codex/login");
  AgentSetupOf(h).WaitTasks();
  EXPECT_EQ(get("/api/agents/codex/setup")["error"], "The sign-in didn't finish. Try again.");

  // The key alone makes the card read as signed in, and the failure noted above is then no longer
  // shown, with no new sign-in needed.
  ScopedEnv key("OPENAI_API_KEY", "sk-test");
  EXPECT_FALSE(get("/api/agents/codex/setup").contains("error")) << "signed in after all";
  // The agent stops early once more, but credentials are there now, so the end counts as a
  // success.
  post("/api/agents/codex/login");
  AgentSetupOf(h).WaitTasks();
  json card = get("/api/agents/codex/setup");
  EXPECT_EQ(card["signed_in"], true);
  EXPECT_FALSE(card.contains("error")) << card;
  // The list of agents has to agree with the card about the same program.
  json list = get("/api/agents");
  EXPECT_EQ(list["harnesses"][1]["status"], "ready") << list;
  EXPECT_EQ(list["harnesses"][1]["note"], "Signed in");
}

TEST_F(ProgramSetupRoutes, TheCardsComeInOrderWithTheProgramsVersion) {
  // Just Codex's program is put in place, so the list holds an installed and a missing program
  // side by side.
  acpAgent("codex-acp");
  json cards = get("/api/agents/setup");
  ASSERT_EQ(cards.size(), 3u) << cards;
  for (size_t i = 0; const char* id : {"claude", "codex", "gemini"})
    EXPECT_EQ(cards[i++]["id"], id);
  // The first read only starts the version's lookup, so the member is left out. A later read might
  // carry one, which is why the cards are fetched once.
  EXPECT_EQ(cards[1],
            (json{{"id", "codex"}, {"name", "Codex"}, {"installed", true}, {"signed_in", false}}))
      << "no version on the first read";
  EXPECT_EQ(
      cards[2],
      (json{{"id", "gemini"}, {"name", "Gemini CLI"}, {"installed", false}, {"signed_in", false}}));
}

TEST_F(ProgramSetupRoutes, RefusalsNameWhatIsWrong) {
  struct Case {
    const char* target;
    int status;
    const char* error;
  } cases[] = {
      {"/api/agents/x/setup", 404, "no agent x"},
      {"/api/agents/x/install", 404, "no agent x"},
      {"/api/agents/x/login", 404, "no agent x"},
      {"/api/agents/x/open-login", 404, "no agent x"},
      {"/api/claude/login", 409, "Claude Code is not installed"},
      {"/api/agents/claude/login", 409, "Claude Code is not installed"},
      {"/api/agents/codex/install", 409,
       "Codex can't be installed from the app here. Install it on this computer."},
      {"/api/agents/gemini/login", 409, "Gemini CLI is not installed"},
      {"/api/agents/codex/open-login", 409, "no sign-in page to open"},
      {"/api/agents/nobody/default", 404, "no agent \"nobody\""},
  };
  for (const auto& c : cases) {
    // Of these targets, those ending in /setup are reads; the rest are sent as POST.
    const bool reads = std::string_view(c.target).ends_with("/setup");
    Reply r = send(reads ? server::http::verb::get : server::http::verb::post, c.target);
    EXPECT_EQ(r.result_int(), c.status) << c.target << ": " << r.body();
    EXPECT_EQ(json::parse(r.body(), nullptr, false), (json{{"error", c.error}})) << c.target;
  }
  // The unknown default was refused before anything was written, so the file was not even created.
  EXPECT_FALSE(std::filesystem::exists(h.App + "/agents.json"));
}

TEST_F(ProgramSetupRoutes, ScriptsMayOnlyRead) {
  // Hands the request straight to the project's mux, so the test can set the caller itself instead
  // of having the server work it out.
  auto serve = [&](server::http::verb method, const std::string& path, server::callerKind caller,
                   bool scriptHeader) {
    server::Request req;
    // 11 is how Beast writes HTTP/1.1.
    req.msg = {method, path, 11};
    if (scriptHeader) req.msg.set("X-Tulvo-Script", "tok-1");
    req.path = path;
    req.caller = caller;
    server::Response res;
    p->Mux.Serve(res, req);
    return std::pair{int(res.result_int()), json::parse(res.body(), nullptr, false)};
  };
  const json appsOwn = {
      {"error", "this is the app's own: a script or an agent's command changes only its project"}};
  const json noUpdate = {{"error", "a script the agent runs can't update the app"}};
  // The header is set here as well, yet the answer is the one for the app's own routes: the caller
  // is checked before the header. The default route is in the list because it has no header check
  // and relies on the caller's alone.
  for (const char* path : {"/api/claude/install", "/api/claude/login", "/api/agents/codex/login",
                           "/api/agents/codex/default"})
    EXPECT_EQ(serve(server::http::verb::post, path, server::callerKind::byScript, true),
              std::pair(403, appsOwn))
        << path;
  // With the host as caller the first check passes, and the header alone brings the 403.
  for (const char* path : {"/api/claude/install", "/api/claude/open-login",
                           "/api/agents/codex/install", "/api/agents/gemini/open-login"})
    EXPECT_EQ(serve(server::http::verb::post, path, server::callerKind::byHost, true),
              std::pair(403, noUpdate))
        << path;
  auto read = serve(server::http::verb::get, "/api/agents/setup", server::callerKind::byHost, true);
  EXPECT_EQ(read.first, 200) << "the reads carry no script check: " << read.second;
  // The refusal comes before the handler is called, so InstallClaude was never reached.
  EXPECT_FALSE(ClaudeProgress(h).installing) << "no install started";
}

TEST_F(ProgramSetupRoutes, TheDefaultIsWrittenToTheAgentsFile) {
  // An agent of the user's own is there beforehand, to show that changing the default rewrites the
  // file without losing it.
  ASSERT_TRUE(runs::WriteAgentsFile(h.App, {.agents = {{.id = "mine", .command = "sh"}}}));
  EXPECT_EQ(post("/api/agents/codex/default"), (json{{"default", "codex"}}))
      << "a built-in name stands even when it is not installed";
  runs::AgentsFile f = runs::ReadAgentsFile(h.App);
  EXPECT_EQ(f.defaultAgent, "codex");
  ASSERT_EQ(f.agents.size(), 1u) << "the agents are kept";
  // This id has no card and no built-in name; it is accepted because the agents file defines it.
  EXPECT_EQ(post("/p/p1/api/agents/mine/default"), (json{{"default", "mine"}}));
  EXPECT_EQ(runs::ReadAgentsFile(h.App).defaultAgent, "mine");
  EXPECT_EQ(get("/api/agents")["default"], "mine");
}

// The runtime as the cards read it: one part in the state given, the
// fetches asked for noted.
struct Runtime : server::Manager {
  nlohmann::json part;
  std::string bin;
  std::vector<std::vector<std::string>> got;
  // The name is ignored, as there is one part and the test sets its state.
  bool Ready(std::string_view) override { return part.value("state", "") == "ready"; }
  void Get(const std::vector<std::string>& parts) override { got.push_back(parts); }
  // The one part listed is the test's own, so a search for a gemini part finds none and its
  // install is refused.
  std::vector<nlohmann::json> Status() override { return {part}; }
  errs::Status Remove(std::string_view) override { return {}; }
  std::string Bin(std::string_view name, std::string_view program) override {
    return name == "codex" && program == "codex-acp" ? bin : "";
  }
};

TEST_F(ProgramSetupRoutes, TheCodexCardFollowsItsRuntimePart) {
  auto rt = std::make_shared<Runtime>();
  // The test keeps its own pointer, so it can change the part between requests while the host
  // reads the same object.
  h.Rt = rt;
  // A quarter fetched: the card must pass on 250 of 1000, and call it installing because of the
  // part's state, as this fake's Get fetches nothing.
  rt->part = {{"name", "codex"}, {"state", "downloading"}, {"size", 1000}, {"done", 250}};
  EXPECT_EQ(post("/api/agents/codex/install"), (json{{"id", "codex"},
                                                     {"name", "Codex"},
                                                     {"installed", false},
                                                     {"signed_in", false},
                                                     {"installing", true},
                                                     {"size", 1000},
                                                     {"done", 250}}));
  // One fetch, for the codex part alone.
  EXPECT_EQ(rt->got, (std::vector<std::vector<std::string>>{{"codex"}}));
  EXPECT_EQ(post("/api/agents/gemini/install", 409),
            (json{{"error",
                   "Gemini CLI can't be installed from the app here. Install it on this "
                   "computer."}}))
      << "the runtime lists no gemini part";

  // The runtime's own words reach the card unchanged, without a general message in their place.
  rt->part = {{"name", "codex"}, {"state", "failed"}, {"error", "disk full"}};
  EXPECT_EQ(get("/api/agents/codex/setup")["error"], "disk full");

  // The program would print 0.9.9 while its part says 0.5.0, so the card below shows which one
  // wins: the part's.
  script(tmp / "rt/codex-acp", "#!/bin/sh\necho 0.9.9\n");
  rt->bin = tmp / "rt/codex-acp";
  rt->part = {
      {"name", "codex"}, {"state", "ready"}, {"version", "0.5.0"}, {"size", 1000}, {"done", 1000}};
  // The program comes from the runtime's Bin and not from the path, which makes own true. Size and
  // done stay after the download ends.
  EXPECT_EQ(get("/api/agents/codex/setup"), (json{{"id", "codex"},
                                                  {"name", "Codex"},
                                                  {"installed", true},
                                                  {"signed_in", false},
                                                  {"version", "0.5.0"},
                                                  {"own", true},
                                                  {"size", 1000},
                                                  {"done", 1000}}));
  h.Rt.reset();
}

}  // namespace
}  // namespace tulvo::setup
