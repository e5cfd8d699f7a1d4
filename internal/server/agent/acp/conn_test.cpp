// The connection against a real ACP agent: testagent/agent.mjs, written on
// the official SDK, follows a script and records what it received.
#include "internal/server/agent/acp/conn.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "internal/server/agent/acp/conns.h"
#include "internal/testdir/testdir.h"

namespace tulvo::acp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Compiled in as an absolute path, so the script is found from whatever folder the test binary
// runs in.
const std::string kAgentDir = TULVO_SOURCE_DIR "/internal/server/agent/acp/testagent";

// A stand-in for the host's secret: distinct for every purpose and text.
std::string fakeDerived(std::string_view use, std::string_view of) {
  // Writes the bytes of "use|of" as hex and pads with zeros to the 64 digits a derived secret has.
  // "shell" over "p1" is 8 bytes, so 16 digits and 48 zeros. The bar keeps purpose and text apart,
  // and input past 32 bytes is cut off, so texts must stay short to remain distinct.
  static const char* hex = "0123456789abcdef";
  std::string data(use);
  data += '|';
  data += of;
  std::string out;
  // The unsigned type matters: with a signed char a byte above 127 would shift to a negative index
  // into hex. The letter p, 0x70, gives "70".
  for (unsigned char ch : data) {
    out += hex[ch >> 4];
    out += hex[ch & 15];
  }
  out.resize(64, '0');
  return out;
}

// Signal 0 delivers nothing and just tests for existence, and the negative id addresses the whole
// process group. ESRCH means no process is left in it, children of the agent included. The poll
// allows up to 20 seconds because the kernel and the reaping of the processes take time after a
// kill; any other outcome counts as still there.
bool groupGone(pid_t group) {
  for (auto by = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < by;) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Every test gets its own temporary folder and Place. The test agent is steered by a script file
// that spec() writes and observed through a record file that events() reads, so the checks see
// what the program itself received and not what the connection believes it sent.
class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so missing packages give this one
    // message in place of a failed start in every test.
    ASSERT_TRUE(fs::exists(kAgentDir + "/node_modules/@agentclientprotocol/sdk"))
        << "the test agent's packages are missing: run make deps";
    // nodeNotReady is left empty, and starts go ahead without it; the test of a failing start sets
    // it on a copy.
    place_ = Place{.dir = tmp_ / "agent",
                   .project = "p1",
                   .url = "http://127.0.0.1:9",
                   .client = "/opt/client",
                   .derived = fakeDerived};
  }

  // An agent spec that runs the test agent with the script.
  runs::AgentSpec spec(const json& script, std::string id = "testagent") {
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before a program can be started with it.
    std::ofstream(tmp_ / (id + ".json")) << script.dump();
    // From here on events() reads this id's record. A test with several agents needs a different
    // id for each, and must read one agent's events before it calls spec() for the next.
    record_ = tmp_ / (id + ".jsonl");
    return runs::AgentSpec{.id = id,
                           .name = "Test",
                           .command = "node",
                           .args = {kAgentDir + "/agent.mjs", tmp_ / (id + ".json"), record_}};
  }

  // The recorded events of that name, waiting until at least n are there.
  std::vector<json> events(const std::string& name, size_t n = 1) {
    std::vector<json> got;
    // Reads the whole record again every 20 ms until n events are there or 20 seconds have passed.
    // On a timeout it returns what it found, perhaps nothing, and the caller's at(0) or size check
    // then fails.
    for (auto by = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < by;
         std::this_thread::sleep_for(20ms)) {
      // Each pass starts at the top of the file, so keeping the last pass's events would count
      // them twice.
      got.clear();
      std::ifstream in(record_);
      for (std::string line; std::getline(in, line);) {
        // Parsing without exceptions gives a discarded value for a line the agent has half
        // written; the next pass reads it whole.
        json j = json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("event", "") == name) got.push_back(j);
      }
      // Returns as soon as n are present, so a caller that depends on a later event must ask for
      // that many.
      if (got.size() >= n) break;
    }
    return got;
  }

  // Opens a session through the real handshake. A failure is recorded without ending the test, and
  // the caller gets a null value.
  json newSession(AcpConn& c, const std::string& thread = "th1") {
    auto r =
        c.request({.method = "session/new",
                   .params = {{"cwd", tmp_.path}, {"mcpServers", McpServers(c, place_, thread)}},
                   .limit = acpCallWait});
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : json();
  }

  testdir::TempDir tmp_{"acp"};
  Place place_;
  std::string record_;
  // Handed to every AgentConns a test builds. As a member of the fixture it outlives them, since
  // they are locals of the test body.
  std::mutex mu_;
};

TEST_F(AgentTest, StartsTheProgramWithItsEnvironmentFolderAndHandshake) {
  ::setenv("TULVO_TOKEN", "the-backends-own", 1);
  ::setenv("TULVO_TAKEOVER", "1", 1);
  ::setenv("TULVO_TAKEOVER_TOKEN", "hand-over", 1);
  ::setenv("TULVO_RUNTIME_TOKEN", "runtime", 1);
  ::setenv("TULVO_TOKENS_KEPT", "kept", 1);
  ::setenv("TULVO_CLIENT", "inherited", 1);
  fs::create_directories(place_.dir);
  // An earlier log is put in place so that the check further down can tell appending from
  // truncating.
  std::ofstream(place_.dir + "/testagent.log") << "earlier\n";
  runs::AgentSpec s = spec({{"loadSession", true}, {"stderr", "to the log"}});
  // TULVO_URL is also set from the Place, so this entry shows which of the two wins: the spec's.
  s.env = {{"EXTRA", "1"}, {"TULVO_URL", "http://spec"}};
  AgentConns conns(mu_, place_);
  auto c = conns.Conn(s);
  // Removed right after the start and before the first assertion that can leave the test, so these
  // values do not leak into later tests of the same process.
  for (const char* v : {"TULVO_TOKEN", "TULVO_TAKEOVER", "TULVO_TAKEOVER_TOKEN",
                        "TULVO_RUNTIME_TOKEN", "TULVO_TOKENS_KEPT", "TULVO_CLIENT"})
    ::unsetenv(v);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_TRUE((*c)->loadSession());
  EXPECT_FALSE((*c)->mcpHTTP());
  EXPECT_FALSE((*c)->images());

  json start = events("start").at(0);
  EXPECT_EQ(start["cwd"], place_.dir);
  const json& env = start["env"];
  // The backend's own token was in the inherited environment; the agent must see the shell token
  // in its place.
  EXPECT_EQ(env.value("TULVO_TOKEN", ""), ShellToken(place_));
  EXPECT_EQ(ShellToken(place_), "tulvo-shell-" + fakeDerived("shell", "p1"));
  for (const char* gone : {"TULVO_TAKEOVER", "TULVO_TAKEOVER_TOKEN", "TULVO_RUNTIME_TOKEN"})
    EXPECT_FALSE(env.contains(gone)) << gone;
  // This name begins with TULVO_TOKEN yet stays, so variables have to be dropped by their whole
  // name and not by prefix.
  EXPECT_EQ(env.value("TULVO_TOKENS_KEPT", ""), "kept");
  EXPECT_EQ(env.value("TULVO_CLIENT", ""), "/opt/client");
  EXPECT_EQ(env.value("TULVO_URL", ""), "http://spec");
  EXPECT_EQ(env.value("EXTRA", ""), "1");
  EXPECT_EQ(env.value("TULVO_PROJECT_ID", ""), "p1");
  EXPECT_EQ(env.value("TULVO_SESSIONS", ""), place_.dir + "/sessions.json");
  struct stat st {};
  ASSERT_EQ(::stat((place_.dir + "/testagent.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The agent's stderr reaches the log in its own time. The wait ends at 19 bytes: 8 for "earlier"
  // and 11 for "to the log", line ends included.
  for (auto by = std::chrono::steady_clock::now() + 20s;
       fs::file_size(place_.dir + "/testagent.log") < 19 && std::chrono::steady_clock::now() < by;)
    std::this_thread::sleep_for(20ms);
  std::ifstream logged(place_.dir + "/testagent.log");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(logged), {}), "earlier\nto the log\n");

  json init = events("initialize").at(0)["params"];
  EXPECT_EQ(init["protocolVersion"], 1);
  EXPECT_EQ(init["clientInfo"], json::parse(R"({"name":"tulvo-editor","title":"tulvolabs",
                                                "version":"0.3.0"})"));
  EXPECT_EQ(init["clientCapabilities"]["fs"], json::parse(R"({"readTextFile":false,
                                                             "writeTextFile":false})"));
  EXPECT_EQ(init["clientCapabilities"]["terminal"], false);
  // The wire form: compact, keys sorted, the first request numbered 1.
  EXPECT_EQ(
      events("received").at(0)["line"],
      json(
          {{"id", 1}, {"jsonrpc", "2.0"}, {"method", "initialize"}, {"params", InitializeParams()}})
          .dump());
  (*c)->Kill();
  // The program's pid doubles as its group's id, which holds because the program leads its own
  // process group.
  EXPECT_TRUE(groupGone((*c)->pid()));
}

TEST_F(AgentTest, NamesTheThreadsEndpointInTheFormTheAgentDeclared) {
  const std::string token = ThreadToken(place_, "th1");
  // The token covers project, a zero byte and thread. The length 6 must be given, as the literal
  // would otherwise end at the zero byte and leave just "p1".
  EXPECT_EQ(token, "tulvo-thread-" + fakeDerived("thread", std::string("p1\0th1", 6)));
  for (bool http : {true, false}) {
    SCOPED_TRACE(http ? "http" : "stdio");
    AgentConns conns(mu_, place_);
    // A separate id per form keeps the two records apart; otherwise at(0) below would find the
    // first agent's session/new in the second round.
    auto c = conns.Conn(spec({{"http", http}}, http ? "withhttp" : "without"));
    ASSERT_TRUE(c) << c.error().message();
    json made = newSession(**c);
    EXPECT_EQ(made["sessionId"], "s1");
    json asked = events("session/new").at(0)["params"];
    EXPECT_EQ(asked["cwd"], tmp_.path);
    ASSERT_EQ(asked["mcpServers"].size(), 1u);
    json entry = asked["mcpServers"][0];
    EXPECT_EQ(entry["name"], "editor");
    if (http) {
      EXPECT_EQ(entry["type"], "http");
      EXPECT_EQ(entry["url"], "http://127.0.0.1:9/p/p1/mcp/th1");
      EXPECT_EQ(entry["headers"],
                json::parse(R"([{"name":"Authorization","value":"Bearer )" + token + R"("}])"));
    } else {
      EXPECT_FALSE(entry.contains("type"));
      // Without HTTP the agent is told to run the backend's own executable as a bridge, here the
      // test binary, with the URL as argument and the token in the environment in place of a
      // header.
      EXPECT_EQ(entry["command"], fs::read_symlink("/proc/self/exe").string());
      EXPECT_EQ(entry["args"], json::parse(R"(["mcp-stdio","http://127.0.0.1:9/p/p1/mcp/th1"])"));
      EXPECT_EQ(entry["env"],
                json::parse(R"([{"name":"TULVO_TOKEN","value":")" + token + R"("}])"));
    }
    (*c)->Kill();
  }
  // Without a project the URL loses its /p/p1 part, and the project variable is absent rather than
  // empty.
  Place bare = place_;
  bare.project.clear();
  AgentConns conns(mu_, bare);
  auto c = conns.Conn(spec({{"http", true}}, "bare"));
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(McpServers(**c, bare, "th2")[0]["url"], "http://127.0.0.1:9/mcp/th2");
  EXPECT_FALSE(events("start").at(0)["env"].contains("TULVO_PROJECT_ID"));
  (*c)->Kill();
}

// Answers every permission request with its first option.
struct FirstOption : Asker {
  // Runs on a thread of the connection and takes no lock. That works here because the script makes
  // a single permission request and the test reads the list after the agent has recorded the
  // answer.
  json Permission(AcpConn&, const json& params) override {
    asked.push_back(params);
    return {{"outcome", {{"outcome", "selected"}, {"optionId", params["options"][0]["optionId"]}}}};
  }
  std::vector<json> asked;
};

TEST_F(AgentTest, ReadsUpdatesInOrderSkipsStrayLinesAndAnswersTheAgentsRequests) {
  // The prompt is request 3, after initialize and session/new. The stray answer with the text id
  // "3" must therefore not match the number 3, or the prompt would end early with "text id". The
  // answer to 99 has no one waiting, and the update for "other" has no handler; both must pass
  // without effect.
  json prompt = json::parse(R"([
    {"text": "one"},
    {"raw": "this is no JSON"},
    {"raw": "{\"jsonrpc\":\"2.0\",\"id\":\"3\",\"result\":{\"stopReason\":\"text id\"}}"},
    {"raw": "{\"jsonrpc\":\"2.0\",\"id\":99,\"result\":{\"stopReason\":\"nobody\"}}"},
    {"raw": "{\"jsonrpc\":\"2.0\",\"method\":\"session/update\",\"params\":{\"sessionId\":\"other\",\"update\":{}}}"},
    {"tool": {"id": "t1", "title": "Look", "status": "pending", "kind": "read"}},
    {"request": {"method": "fs/read_text_file", "params": {"sessionId": "s1", "path": "/etc/passwd"}}},
    {"raw": "{\"jsonrpc\":\"2.0\",\"id\":\"q7\",\"method\":\"terminal/create\",\"params\":{}}"},
    {"permission": {"title": "Cut", "kind": "edit",
                    "options": [{"optionId": "yes", "name": "Yes", "kind": "allow_once"}]}},
    {"plan": [{"content": "a", "status": "completed"}]},
    {"stop": "max_tokens"}
  ])");
  // A line nested past any bound is skipped as any line that does not read.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Goes in third, after the line that is no JSON, so the valid steps behind it show that reading
  // carried on.
  prompt.insert(prompt.begin() + 2, json{{"raw", deep}});
  FirstOption asker;
  AgentConns conns(mu_, place_, {}, &asker);
  auto c = conns.Conn(spec({{"prompts", {prompt}}}));
  ASSERT_TRUE(c) << c.error().message();
  json made = newSession(**c);
  // Filled on the reader's thread without a lock. The prompt's answer follows the updates on the
  // same stream, so all three are in before request() returns.
  std::vector<std::string> kinds;
  (*c)->bind("s1", [&](const json& u) { kinds.push_back(u.value("sessionUpdate", "")); });
  bool written = false;
  auto r = (*c)->request(
      {.method = "session/prompt",
       .params = {{"sessionId", "s1"}, {"prompt", {{{"type", "text"}, {"text", "go"}}}}},
       .written = [&] { written = true; }});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(written);
  EXPECT_EQ((*r)["stopReason"], "max_tokens");
  EXPECT_EQ(kinds, (std::vector<std::string>{"agent_message_chunk", "tool_call", "plan"}));

  // Requests are answered by worker threads, so the order of the answers is not fixed; keying them
  // by method makes the checks independent of it.
  std::map<std::string, json> answers;
  for (const json& a : events("answer", 2)) answers[a["method"]] = a;
  // -32601 is JSON-RPC's code for a method that is not found.
  EXPECT_EQ(
      answers["fs/read_text_file"]["error"],
      json::parse(R"({"code":-32601,"message":"the editor does not offer fs/read_text_file"})"));
  EXPECT_EQ(answers["session/request_permission"]["result"]["outcome"],
            json::parse(R"({"outcome":"selected","optionId":"yes"})"));
  ASSERT_EQ(asker.asked.size(), 1u);
  EXPECT_EQ(asker.asked[0]["toolCall"]["title"], "Cut");
  // A text id comes back as a text.
  bool q7 = false;
  // This request was written as a raw line, so its answer is looked for among the lines the agent
  // received, compared as JSON so that key order does not matter.
  for (const json& l : events("received"))
    q7 = q7 || json::parse(l["line"].get<std::string>()) ==
                   json::parse(R"({"jsonrpc":"2.0","id":"q7","error":{"code":-32601,
                       "message":"the editor does not offer terminal/create"}})");
  EXPECT_TRUE(q7);
  // Lines that do not read get no answer: every answer the agent got names
  // one of its requests.
  for (const json& l : events("received")) {
    // An answer to an unreadable line would be an error with a null id, as JSON-RPC has no id to
    // name in that case.
    json got = json::parse(l["line"].get<std::string>());
    EXPECT_FALSE(got.contains("error") && got["id"].is_null()) << got.dump();
  }
  (*c)->Kill();
}

TEST_F(AgentTest, AProgramThatFailsToStartOrAnswerEndsWithItsProcessGroup) {
  // The limits leave node time to start on a loaded machine.
  struct Case {
    const char* name;
    json script;
    std::chrono::milliseconds limit;
    std::string error;
  };
  // Both scripts start a child as well, so ending the program alone would leave its group alive.
  // The first case has a long limit to show that the exit itself ends the start; in the second the
  // limit is what ends it, and the message names it.
  const Case cases[] = {
      {"exits at once",
       {{"exitAtStart", 3}, {"child", true}},
       60s,
       "the agent did not answer: the agent stopped"},
      {"never answers",
       {{"initialize", "ignore"}, {"child", true}},
       5s,
       "the agent did not answer: no answer to initialize in 5s"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AgentConns conns(mu_, place_, Limits{.start = k.limit});
    auto c = conns.Conn(spec(k.script, k.name[0] == 'e' ? "exits" : "silent"));
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message(), k.error);
    // A failed start returns no connection to ask for the pid, so it comes from the agent's own
    // record.
    json start = events("start").at(0);
    // The child the agent started is in its group.
    EXPECT_TRUE(groupGone(start["pid"].get<pid_t>()));
  }
  Place waiting = place_;
  waiting.nodeNotReady = [] { return true; };
  AgentConns early(mu_, waiting);
  auto ready = early.Conn(spec(json::object(), "early"));
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().message(), "the agent is getting ready");
  // No record means the program was never run: the check for node comes before the start.
  EXPECT_FALSE(fs::exists(record_));

  AgentConns conns(mu_, place_);
  auto missing = conns.Conn(runs::AgentSpec{.id = "x", .command = tmp_ / "no-such-agent"});
  ASSERT_FALSE(missing);
  // The rest of the message depends on the system's reason, so just the prefix is compared.
  EXPECT_TRUE(missing.error().message().starts_with("the agent did not start: "))
      << missing.error().message();
}

TEST_F(AgentTest, RequestsEndWhenTheProgramDiesOrItsReadingEnds) {
  struct Case {
    const char* name;
    json step;
  };
  // The two ways of ending differ, one by the program and one by the reader: 10000 bytes exceed
  // the 4096 allowed for a line. The caller must see the same error for both.
  const Case cases[] = {
      {"dies", {{"exit", 5}}},
      {"a line too long", {{"rawBytes", 10000}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AgentConns conns(mu_, place_, Limits{.maxLine = 4096});
    // The stall keeps the agent from answering the prompt after the first step, so the request can
    // end through the connection's end and not through a normal result.
    json steps = json::array({k.step, {{"stall", true}}});
    auto c = conns.Conn(spec({{"prompts", {steps}}, {"ignoreCancel", true}, {"child", true}},
                             k.name[0] == 'd' ? "dies" : "long"));
    ASSERT_TRUE(c) << c.error().message();
    newSession(**c);
    // The limit only keeps a broken build from hanging; the end comes first.
    auto r = (*c)->request({.method = "session/prompt",
                            .params = {{"sessionId", "s1"}, {"prompt", json::array()}},
                            .limit = 60s});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the agent stopped");
    EXPECT_TRUE((*c)->WaitDead(20s));
    EXPECT_TRUE(groupGone((*c)->pid()));
    // A request after the end fails too, at once.
    EXPECT_FALSE((*c)->request({.method = "session/new", .limit = 60s}));
  }
}

// Linux lists one entry per live thread of the process in this folder.
size_t threadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST_F(AgentTest, AnAgentThatFloodsIsStoppedWithoutTheBackendGrowingThreads) {
  AgentConns calm(mu_, place_);
  // A second agent, started before the count is taken and used again at the end, shows that
  // stopping the flooding one leaves its neighbour working.
  auto other = calm.Conn(spec(json::object(), "calm"));
  ASSERT_TRUE(other) << other.error().message();
  // Junk, and requests while it never reads the answers.
  for (const char* kind : {"junk", "requests"}) {
    SCOPED_TRACE(kind);
    AgentConns conns(mu_, place_);
    auto c = conns.Conn(spec({{"prompts", {{{{"flood", kind}}}}}}, std::string("flood-") + kind));
    ASSERT_TRUE(c) << c.error().message();
    newSession(**c);
    // Taken once the connection is up, so the threads it already runs are part of the base. The
    // bound is then this number, plus 1 for the watch, plus 16 workers.
    const size_t before = threadCount();
    std::atomic<bool> done = false;
    std::atomic<size_t> most = 0;
    std::jthread watch([&] {
      for (; !done; std::this_thread::sleep_for(1ms)) most = std::max(most.load(), threadCount());
    });
    // The limit only keeps a broken build from hanging.
    auto r = (*c)->request({.method = "session/prompt",
                            .params = {{"sessionId", "s1"}, {"prompt", json::array()}},
                            .limit = 60s});
    // Must come before the join: the watch loop looks at this flag alone and would otherwise run
    // on.
    done = true;
    watch.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), kErrFlooded);
    // Beside the watch, at most the workers that answer the agent.
    EXPECT_LE(most.load(), before + 1 + kAnswerWorkers);
    EXPECT_TRUE((*c)->WaitDead(20s));
    EXPECT_TRUE(groupGone((*c)->pid()));
  }
  EXPECT_EQ(newSession(**other)["sessionId"], "s1");
  (*other)->Kill();
}

TEST_F(AgentTest, ARequestGivesUpAtItsLimitOrAfterTheGraceOfAStop) {
  AgentConns conns(mu_, place_);
  // The script holds two prompts, one stalled step for each of the two requests below. Ignoring
  // the cancel keeps the agent from ending a prompt on its own, which would hide the limit and the
  // grace.
  auto c = conns.Conn(
      spec({{"ignoreCancel", true}, {"prompts", {{{{"stall", true}}}, {{{"stall", true}}}}}}));
  ASSERT_TRUE(c) << c.error().message();
  newSession(**c);
  const json params = {{"sessionId", "s1"}, {"prompt", json::array()}};
  auto timed = (*c)->request({.method = "session/prompt", .params = params, .limit = 200ms});
  ASSERT_FALSE(timed);
  EXPECT_EQ(timed.error().message(), "no answer to session/prompt in 0.2s");

  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  // No limit is set, so the stop alone can end this request: asked after about 100 ms, it gives up
  // 200 ms later.
  auto stopped = (*c)->request(
      {.method = "session/prompt", .params = params, .stop = stop.get_token(), .grace = 200ms});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "the agent did not stop when told");
  // The program lives on for the next request.
  EXPECT_FALSE((*c)->Dead());
  (*c)->Kill();
}

TEST_F(AgentTest, TwoTurnsAskingAtOnceShareOneProgramAndADeadOneIsReplaced) {
  AgentConns conns(mu_, place_);
  // The delayed handshake gives the second caller time to arrive while the first start is still
  // under way.
  runs::AgentSpec s = spec({{"initializeDelay", 300}});
  // Each result needs some value before its thread assigns it. The threads join at the end of the
  // block, so both can be read after it without a lock.
  errs::Result<std::shared_ptr<AcpConn>> a = errs::Error("unset"), b = errs::Error("unset");
  {
    std::jthread first([&] { a = conns.Conn(s); });
    std::jthread second([&] { b = conns.Conn(s); });
  }
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(events("start").size(), 1u);
  (*a)->know("s1");
  EXPECT_TRUE((*a)->knows("s1"));

  (*a)->Kill();
  // Waits until the end has been seen, so that the next Conn meets a dead connection and not one
  // still going down.
  ASSERT_TRUE((*a)->WaitDead(20s));
  auto again = conns.Conn(s);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_NE(*again, *a);
  // What a connection knows of sessions goes with it; the new program has to open or load them
  // afresh.
  EXPECT_FALSE((*again)->knows("s1"));
  // Both programs ran from the same spec and append to one record, hence two starts.
  EXPECT_EQ(events("start", 2).size(), 2u);

  // Retired, it lives while a turn names it, and a new program takes its place.
  conns.Retire(*again);
  // The function tells reap which connections are in use. Saying true for the retired one spares
  // it; once false is said for all, it is ended, while the third, in no use either but not
  // retired, lives on.
  conns.reap([&](const AcpConn& c) { return &c == again->get(); });
  EXPECT_FALSE((*again)->Dead());
  auto third = conns.Conn(s);
  ASSERT_TRUE(third);
  EXPECT_NE(*third, *again);
  conns.reap([](const AcpConn&) { return false; });
  EXPECT_TRUE((*again)->WaitDead(20s));
  EXPECT_FALSE((*third)->Dead());
  (*third)->Kill();
}

// A start that is still waiting for the handshake must not outlast Quit: the caller gets an error
// of its own kind, and the process group is ended although no connection was ever handed out.
TEST_F(AgentTest, AQuitDuringAStartEndsTheProgram) {
  AgentConns conns(mu_, place_);
  errs::Result<std::shared_ptr<AcpConn>> c = errs::Error("unset");
  std::jthread starter([&] { c = conns.Conn(spec({{"initializeDelay", 1000}})); });
  events("initialize");
  conns.Quit();
  // The thread writes c, so it has to be finished before c is read.
  starter.join();
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message(), "the agent was stopped");
  EXPECT_TRUE(groupGone(events("start").at(0)["pid"].get<pid_t>()));
}

TEST_F(AgentTest, GivesEachNoteOncePerSession) {
  AgentConns conns(mu_, place_);
  auto c = conns.Conn(spec(json::object()));
  ASSERT_TRUE(c) << c.error().message();
  AcpConn& conn = **c;
  std::vector<std::string> modes;
  // A session counts as Pro from the start, so the first "pro" gives no note; a note comes when
  // the mode changes, and a repeat gives an empty text.
  for (const char* m : {"pro", "pro", "lite", "lite", "pro"})
    modes.push_back(conn.modeNote("s1", m));
  EXPECT_EQ(modes,
            (std::vector<std::string>{"", "", std::string(kLiteNote), "", std::string(kProNote)}));
  // Another session has its own state and gets the Lite note although s1 has had it already.
  EXPECT_EQ(conn.modeNote("s2", "lite"), kLiteNote);

  std::vector<std::string> styles;
  // An empty note at the start says nothing, since there is nothing to take back. After "cut
  // tight" was given, an empty one yields the notice that the notes no longer hold, once.
  for (const char* n : {"", "cut tight", "cut tight", "", ""})
    styles.push_back(conn.styleNote("s1", n));
  EXPECT_EQ(styles,
            (std::vector<std::string>{"", "cut tight", "", std::string(kStyleEmptied), ""}));
  conn.Kill();
}

}  // namespace
}  // namespace tulvo::acp
