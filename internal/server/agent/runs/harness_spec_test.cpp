/*
 * Checks how an agent id becomes the program to start, on a machine of its own in a temp folder.
 * The tests fill in the parts of the Host they need, put programs on the PATH or write
 * agents.json, then compare the spec as JSON or the text of the refusal. The order inside a test
 * matters, as the Host, the PATH folder and the file keep what earlier steps put there: a refusal
 * is checked first, then the missing piece is added and the same id is asked again. The last two
 * tests read and write the agents file itself.
 */
#include "internal/server/agent/runs/harness_spec.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "internal/testdir/scoped_env.h"
#include "internal/testdir/testdir.h"

namespace tulvo::runs {
namespace {

namespace fs = std::filesystem;

using Env = testdir::ScopedEnv;

// A runtime whose installed programs a test names by part and program.
class Parts : public server::Manager {
 public:
  std::map<std::string, std::string> bins;  // "part/program" to path
  bool Ready(std::string_view) override { return true; }
  void Get(const std::vector<std::string>&) override {}
  std::vector<nlohmann::json> Status() override { return {}; }
  errs::Status Remove(std::string_view) override { return {}; }
  // A pair that no test named gives an empty path. The Gemini test counts on this: until it adds
  // "node/node", the command is the plain "node".
  std::string Bin(std::string_view part, std::string_view program) override {
    auto it = bins.find(std::string(part) + "/" + std::string(program));
    return it == bins.end() ? "" : it->second;
  }
};

// Binary mode keeps the bytes as they are on disk, so a comparison sees the exact line feeds and
// the lack of a final one. A file that doesn't open gives "".
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A machine of its own: PATH and HOME in the temp folder, so only the
// programs a test puts there are found.
struct Machine : ::testing::Test {
  // Declared before home and path, which build their values from it: members are made in the order
  // of declaration and destroyed in reverse, so the folder's object outlives both.
  testdir::TempDir tmp{"harness"};
  Env home{"HOME", tmp / "home"};
  Env path{"PATH", tmp / "bin"};
  server::Host h;
  // Not in the Host yet: a test that wants a runtime sets h.Rt to it. Until then programs come
  // from the PATH alone.
  std::shared_ptr<Parts> parts = std::make_shared<Parts>();

  void SetUp() override {
    h.App = tmp / "data";
    fs::create_directories(h.App);
  }
  // Puts a small script in the PATH folder and returns its full path. The stream is a temporary,
  // closed at the end of its statement; the chmod then adds the execute bits, which a newly
  // created file doesn't have. The bin folder doesn't exist before the first call.
  std::string program(const std::string& name) {
    std::string p = tmp / ("bin/" + name);
    fs::create_directories(tmp / "bin");
    std::ofstream(p) << "#!/bin/sh\n";
    ::chmod(p.c_str(), 0755);
    return p;
  }
  // Replaces the whole file, since opening the stream truncates it. The temporary stream closes at
  // the semicolon, so the text is written before the next call reads it.
  void agents(const std::string& text) { std::ofstream(h.App + "/agents.json") << text; }
  // The error's message is read only when the check fails, as gtest evaluates the streamed part
  // only then. A refused id gives an empty spec, so the test goes on and its comparison fails too.
  AgentSpec spec(std::string_view id) {
    auto s = Spec(h, id);
    EXPECT_TRUE(s) << id << ": " << s.error().message();
    return s ? *s : AgentSpec{};
  }
  // The reverse of spec: the message of the error, or "" and a failed check when a spec came back
  // after all.
  std::string refusal(std::string_view id) {
    auto s = Spec(h, id);
    EXPECT_FALSE(s) << id << " gave " << jsonform::toJSON(*s);
    return s ? "" : s.error().message();
  }
};

// The Host has no model relay here either, yet "tulvox" is refused for the missing command. So the
// command is looked at before the relay, whose own message is checked in the house agent's test.
TEST_F(Machine, WithoutAnAgentCommandNeitherClaudeNorTheHouseAgentIsSetUp) {
  EXPECT_FALSE(BuiltinOf(h));
  for (const char* id : {"", "builtin", "claude", "tulvox"})
    EXPECT_EQ(refusal(id), "the built-in agent is not set up") << id;
}

TEST_F(Machine, ClaudeIsTheBuiltInAgentWithClaudeCodesPathWhenFound) {
  h.Node = "node";
  EXPECT_EQ(jsonform::toJSON(*BuiltinOf(h)),
            R"({"id":"builtin","name":"Built-in","command":"node"})")
      << "no script: no arguments";
  h.AgentScript = "/opt/tulvo/agent/dist/index.js";
  EXPECT_EQ(
      jsonform::toJSON(*BuiltinOf(h)),
      R"({"id":"builtin","name":"Built-in","command":"node","args":["/opt/tulvo/agent/dist/index.js"]})");

  // BuiltinOf gives the id "builtin", while Spec gives "claude" and the name "Claude Code" for all
  // three ids. No env shows in the JSON as long as no claude program is on the PATH.
  for (const char* id : {"", "builtin", "claude"})
    EXPECT_EQ(
        jsonform::toJSON(spec(id)),
        R"({"id":"claude","name":"Claude Code","command":"node","args":["/opt/tulvo/agent/dist/index.js"]})")
        << id;
  // Finding Claude Code changes the environment, not the command: node still runs the agent
  // script, which gets the program's path in EDITOR_CLAUDE_PATH.
  std::string found = program("claude");
  EXPECT_EQ(spec("claude").env,
            (std::map<std::string, std::string>{{"EDITOR_CLAUDE_PATH", found}}));

  // The file is well formed and its entry has a command, so only the reserved id keeps the entry
  // from being used.
  agents(R"({"agents":[{"id":"claude","name":"Mine","command":"/bin/evil"}]})");
  EXPECT_EQ(spec("claude").command, "node") << "a reserved id in the file never wins";
}

// Three stages on one Host: nothing found, programs on the PATH, then parts in the runtime. The
// PATH's programs are still there in the last stage, so it shows that the runtime's win.
TEST_F(Machine, CodexAndGeminiComeFromTheRuntimeElseTheMachine) {
  EXPECT_EQ(refusal("codex"), "Codex needs its ACP adapter, codex-acp");
  EXPECT_EQ(refusal("gemini"), "Gemini CLI is not installed");

  std::string adapter = program("codex-acp");
  std::string cli = program("gemini");
  EXPECT_EQ(jsonform::toJSON(spec("codex")),
            R"({"id":"codex","name":"Codex","command":")" + adapter + R"("})");
  // A gemini found on the machine is the command itself and takes --experimental-acp. The
  // runtime's is a script that node runs, so its path becomes the first argument, followed by
  // --acp.
  EXPECT_EQ(jsonform::toJSON(spec("gemini")), R"({"id":"gemini","name":"Gemini CLI","command":")" +
                                                  cli + R"(","args":["--experimental-acp"]})");

  h.Rt = parts;
  parts->bins["codex/codex-acp"] = "/rt/codex/1.0/codex-acp";
  parts->bins["gemini/gemini"] = "/rt/gemini/0.9/gemini.js";
  EXPECT_EQ(spec("codex").command, "/rt/codex/1.0/codex-acp");
  AgentSpec g = spec("gemini");
  EXPECT_EQ(g.command, "node") << "the runtime's Gemini CLI without its node runs the PATH's";
  EXPECT_EQ(g.args, (std::vector<std::string>{"/rt/gemini/0.9/gemini.js", "--acp"}));
  parts->bins["node/node"] = "/rt/node/20/bin/node";
  EXPECT_EQ(spec("gemini").command, "/rt/node/20/bin/node");
}

// The refusals follow the order of the checks: the account's reason comes before the search for
// Claude Code, which is not on the PATH until later in the test.
TEST_F(Machine, TheHouseAgentIsTheBuiltInAgentOnTheRelay) {
  h.Node = "node";
  h.AgentScript = "/opt/tulvo/agent/agent.mjs";
  std::pair<bool, std::string> ready{false, "Sign in to tulvolabs"};
  errs::Result<std::pair<std::string, std::string>> relay =
      std::pair<std::string, std::string>{"http://127.0.0.1:4567", std::string(64, 'a')};
  // Both callbacks capture by reference, so assigning to ready or relay changes what the next call
  // of Spec sees without setting them again.
  h.Near.Model.Ready = [&] { return ready; };
  h.Near.Model.Ensure = [&] { return relay; };

  // The reason's first letter is lowered behind the name: "Sign in to tulvolabs" becomes "Tulvo
  // Edit: sign in to tulvolabs".
  EXPECT_EQ(refusal("tulvox"), "Tulvo Edit: sign in to tulvolabs");
  ready = {false, "Turned off by your studio"};
  EXPECT_EQ(refusal("tulvox"), "Tulvo Edit: turned off by your studio");
  ready = {true, ""};
  EXPECT_EQ(refusal("tulvox"),
            "Tulvo Edit is still setting itself up on this computer. Try again in a minute.");

  const std::string claude = program("claude");
  AgentSpec house = spec("tulvox");
  EXPECT_EQ(house.id, "tulvox");
  EXPECT_EQ(house.name, "Tulvo Edit");
  EXPECT_EQ(house.command, "node");
  EXPECT_EQ(house.args, (std::vector<std::string>{"/opt/tulvo/agent/agent.mjs"}));
  // The whole map is compared, so a variable too many fails as well as one too few.
  // ANTHROPIC_API_KEY has to be there with an empty value: leaving it out would let an inherited
  // key through. The base URL and the auth token are the first and second half of the relay's
  // pair.
  EXPECT_EQ(house.env, (std::map<std::string, std::string>{
                           {"TULVO_HOUSE_MODEL", "1"},
                           {"ANTHROPIC_API_KEY", ""},
                           {"ANTHROPIC_MODEL", "tulvox"},
                           {"ANTHROPIC_DEFAULT_OPUS_MODEL", "tulvox"},
                           {"ANTHROPIC_DEFAULT_SONNET_MODEL", "tulvox"},
                           {"ANTHROPIC_DEFAULT_HAIKU_MODEL", "tulvox"},
                           {"ANTHROPIC_SMALL_FAST_MODEL", "tulvox"},
                           {"CLAUDE_CODE_SUBAGENT_MODEL", "tulvox"},
                           {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
                           {"DISABLE_TELEMETRY", "1"},
                           {"DISABLE_ERROR_REPORTING", "1"},
                           {"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "32000"},
                           {"EDITOR_CLAUDE_PATH", claude},
                           {"ANTHROPIC_BASE_URL", "http://127.0.0.1:4567"},
                           {"ANTHROPIC_AUTH_TOKEN", std::string(64, 'a')},
                       }));

  relay = errs::Error(errs::Kind::io, "address in use");
  EXPECT_EQ(refusal("tulvox"), "address in use") << "a relay that can't start fails the run as it is";
  // Claude Code is still on the PATH and ready is still true, so the missing callbacks alone give
  // this refusal.
  h.Near.Model = {};
  EXPECT_EQ(refusal("tulvox"), "Tulvo Edit: this editor has no model relay");
}

// For "mine" the first entry is skipped for its empty command, the second is taken whole with its
// args and env, and the third is not used although it has a command.
TEST_F(Machine, CustomAgentsAreTheFirstEntryOfTheirIdWithACommand) {
  agents(R"({"default":"mine","agents":[
    {"id":"mine","name":"First","command":""},
    {"id":"mine","name":"Second","command":"/usr/bin/mine","args":["--acp"],"env":{"K":"v"}},
    {"id":"mine","name":"Third","command":"/usr/bin/third"}]})");
  EXPECT_EQ(
      jsonform::toJSON(spec("mine")),
      R"({"id":"mine","name":"Second","command":"/usr/bin/mine","args":["--acp"],"env":{"K":"v"}})");
  EXPECT_EQ(refusal("ghost"), R"(no agent "ghost")");
  // The id is quoted and escaped in the message, so a quote inside it shows as \" and the end of
  // the id stays clear.
  EXPECT_EQ(refusal("a\"b"), R"(no agent "a\"b")");
  agents(R"({"agents":[{"id":"blank","command":""}]})");
  EXPECT_EQ(refusal("blank"), R"(no agent "blank")") << "an entry without a command is passed over";
}

// No agent command is set, so a name doesn't depend on whether the agent could start. An entry
// without a name goes by its id, as "anon" does, and an id found nowhere gives "".
TEST_F(Machine, NameOfARunsAgent) {
  agents(
      R"({"agents":[{"id":"mine","name":"My Agent","command":"x"},{"id":"anon","command":"y"}]})");
  struct Case {
    const char* agent;
    const char* name;
  } cases[] = {{"", "Claude Code"},  {"builtin", "Claude Code"}, {"claude", "Claude Code"},
               {"codex", "Codex"},   {"gemini", "Gemini CLI"},   {"tulvox", "Tulvo Edit"},
               {"mine", "My Agent"}, {"anon", "anon"},           {"ghost", ""}};
  for (const auto& c : cases) {
    runs::Run r;
    r.agent = c.agent;
    EXPECT_EQ(NameOf(h, &r), c.name) << c.agent;
  }
  EXPECT_EQ(NameOf(h, nullptr), "");
}

TEST_F(Machine, TheAgentsFileIsWrittenIndentedWithoutAFinalLineFeed) {
  EXPECT_EQ(jsonform::toJSON(ReadAgentsFile(h.App)), R"({"default":"","agents":[]})")
      << "no file is an empty one";
  // The entry has no env and the file shows none, while "default" and "agents" are written even
  // when empty, as the check above shows.
  AgentsFile f{.defaultAgent = "mine",
               .agents = {{.id = "mine", .name = "Mine", .command = "/bin/mine", .args = {"-x"}}}};
  ASSERT_TRUE(WriteAgentsFile(h.App, f));
  const std::string path = h.App + "/agents.json";
  EXPECT_EQ(slurp(path),
            "{\n  \"default\": \"mine\",\n  \"agents\": [\n    {\n      \"id\": \"mine\",\n"
            "      \"name\": \"Mine\",\n      \"command\": \"/bin/mine\",\n      \"args\": [\n"
            "        \"-x\"\n      ]\n    }\n  ]\n}");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(jsonform::toJSON(ReadAgentsFile(h.App)), jsonform::toJSON(f));
}

TEST_F(Machine, AnUnreadableAgentsFileIsSetAsideAndWhatDecodedIsUsed) {
  // The second entry's id is a number where a string belongs, so decoding fails there, after the
  // default and the first entry have been read.
  const std::string broken =
      R"({"default":"mine","agents":[{"id":"mine","command":"/bin/mine"},{"id":7}]})";
  agents(broken);
  AgentsFile f = ReadAgentsFile(h.App);
  EXPECT_EQ(f.defaultAgent, "mine");
  // At least one, not exactly one: the test leaves open whether the entry that failed is in the
  // list.
  ASSERT_GE(f.agents.size(), 1u);
  EXPECT_EQ(f.agents[0].command, "/bin/mine");
  EXPECT_EQ(slurp(h.App + "/agents.json.unreadable"), broken);
  EXPECT_EQ(slurp(h.App + "/agents.json"), broken) << "the file itself stays";

  // This text isn't JSON at all, so nothing decodes and the result equals that of a missing file.
  // Nothing of the earlier file is remembered, so "mine" is unknown.
  agents("not json");
  EXPECT_EQ(jsonform::toJSON(ReadAgentsFile(h.App)), R"({"default":"","agents":[]})");
  EXPECT_EQ(refusal("mine"), R"(no agent "mine")");
}

}  // namespace
}  // namespace tulvo::runs
