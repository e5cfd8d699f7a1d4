// The run area against a real host serving a real project on a loopback
// port, and a real ACP agent: acp/testagent/agent.mjs, a custom agent of
// agents.json, follows a script per prompt and records what it received.
#include "internal/server/agent/runs/agents.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/cards_fixture_test.h"
#include "internal/server/agent/runs/harness_list.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/agent/runs/sign_in_asked.h"
#include "internal/server/host/host_actions.h"
#include "internal/server/host/parking.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/oprun/run.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"

namespace tulvo::runs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using server::testing::Reply;
using server::testing::Send;
namespace http = server::http;

const std::string kAgentDir = TULVO_SOURCE_DIR "/internal/server/agent/acp/testagent";

// Signal 0 is not delivered; it only tests whether the process group exists, and ESRCH means that
// no process of it is left. Any other failure, such as EPERM, counts as still there. It polls for
// up to 20 s, because a program that was told to end takes a moment to go.
bool groupGone(pid_t group) {
  for (auto by = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < by;) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The base of the suites below: one open project behind a server, and a Node program as its agent.
// script() installs that program as a custom agent, start() begins a turn over HTTP, ended() waits
// until the run leaves "running", and events() reads what the program recorded. script() has to
// come before start(), which names "testagent" when the body names no agent.
struct AgentRuns : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::unique_ptr<server::testing::Served> srv;
  std::string dir, tl, record;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(kAgentDir + "/node_modules/@agentclientprotocol/sdk"))
        << "the test agent's packages are missing: run make deps";
    // Set before the base SetUp and before the project is opened, so that the opening finds the
    // function that makes the services.
    h.Near.MakeServices = server::MakeServices;
    static std::once_flag runners;
    // SetUp runs for each test, but the runners are started once for the whole test program.
    std::call_once(runners, oprun::StartUp);
    HostFixture::SetUp();
    dir = tmp / "demo";
    record = tmp / "agent.jsonl";
    server::testing::writeProject(dir, server::testing::recordOf("p1", "Demo"));
    auto opened = server::openProjectForce(h, dir, false);
    ASSERT_TRUE(opened) << opened.error().message();
    p = *opened;
    tl = p->View.CurrentTimeline();
    ASSERT_FALSE(tl.empty());
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  }
  void TearDown() override {
    // The server has to stop before the base fixture goes, since its handler captures this fixture
    // and serves from h.
    srv.reset();
    HostFixture::TearDown();
  }

  Agents& area() { return AgentsOf(p->View); }

  // Makes "testagent" a custom agent that follows the script.
  void script(const json& s, const std::string& id = "testagent") {
    const std::string path = tmp / (id + ".json");
    std::ofstream(path) << s.dump();
    AgentsFile f = ReadAgentsFile(h.App);
    // The old entry is taken out before the new one goes in. Lookups take the first entry of an
    // id, so with both in the file a second script would never be used. Entries with other ids
    // stay.
    std::erase_if(f.agents, [&](const AgentSpec& a) { return a.id == id; });
    f.agents.push_back({.id = id,
                        .name = "Test",
                        .command = "node",
                        .args = {kAgentDir + "/agent.mjs", path, record}});
    ASSERT_TRUE(WriteAgentsFile(h.App, f));
  }

  Reply post(const std::string& target, const json& body) {
    return Send(srv->Port(), http::verb::post, target, {}, body.dump());
  }
  json start(json body) {
    if (!body.contains("agent")) body["agent"] = "testagent";
    Reply r = post("/api/agent/runs", body);
    EXPECT_EQ(r.result_int(), 200) << r.body();
    return json::parse(r.body(), nullptr, false);
  }

  // The run once its status is no longer running.
  runs::Run ended(Agents& a, const std::string& id) {
    for (auto by = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < by;
         std::this_thread::sleep_for(20ms)) {
      // The lock is held for one look only and is released before the sleep, so that the turn can
      // go on writing to the run. The run is returned as a copy because the pointer from Find
      // leads into the store, which may change once Mu is free. Any status but "running" ends the
      // wait, "paused" included.
      std::lock_guard lock(a.Mu);
      if (runs::Run* r = a.Find(id); r && r->status != "running") return *r;
    }
    ADD_FAILURE() << id << " is still running";
    return {};
  }
  runs::Run ended(const json& run) { return ended(area(), run.value("id", "")); }

  // A turn of the test agent that ends with the stop reason after 1.5 s,
  // and the proposal with one marker it opened meanwhile.
  std::pair<json, std::string> turnWithAProposal(const std::string& stop) {
    // events() counts from the start of the record, so a prompt left there by an earlier turn
    // would end the wait below too soon.
    fs::remove(record);
    script({{"prompts", {{{{"sleep", 1500}}, {{"stop", stop}}}}}});
    // Ends a program left by an earlier call, so that this turn starts one with the script just
    // written.
    area().Quit();
    json run = start({{"prompt", "Go"}});
    const std::string id = run["id"];
    // Waits until the agent has its prompt. From then on 1500 ms of sleep are left in which to
    // open the proposal and tie it to the run, before the end of the turn decides what becomes of
    // it.
    events("session/prompt");
    engine::Op marker;
    marker.op = "marker";
    marker.name = "Here";
    auto made = p->Eng.load()->Begin(tl, "Tighter", "agent", id, {marker}, false, "testagent");
    EXPECT_TRUE(made) << made.error().message();
    // The empty id tells the caller that there is no proposal; the tests assert on it before they
    // go on.
    if (!made) return {run, ""};
    area().SetProposal(id, made->id);
    return {run, made->id};
  }

  // The recorded events of that name, waiting until at least n are there.
  std::vector<json> events(const std::string& name, size_t n = 1) {
    std::vector<json> got;
    for (auto by = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < by;
         std::this_thread::sleep_for(20ms)) {
      // Each pass reads the record from the start, since the agent may still be adding to it. A
      // last line that is only half written does not parse, is skipped, and is read whole on a
      // later pass. When the time runs out the events found so far are returned, so a caller that
      // indexes the result relies on having asked for enough.
      got.clear();
      std::ifstream in(record);
      for (std::string line; std::getline(in, line);) {
        json j = json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("event", "") == name) got.push_back(j);
      }
      if (got.size() >= n) break;
    }
    return got;
  }
  // nth counts from 0 over the whole record, across runs and across programs, as long as no test
  // removes the file. It waits for nth + 1 prompts and gives an empty text, not a read past the
  // end, when they do not come.
  std::string promptOf(size_t nth) {
    auto got = events("session/prompt", nth + 1);
    return got.size() > nth ? got[nth]["params"]["prompt"][0].value("text", "") : "";
  }
};

TEST_F(AgentRuns, ATurnRunsEndToEndThroughTheRoutesAndTheEventStream) {
  json chunks = json::array();
  // Twelve updates are to make two steps: the ten texts join into one, and the tool call and its
  // update share the id "t1" and so become the other.
  for (int i = 0; i < 10; ++i) chunks.push_back({{"text", std::to_string(i)}});
  chunks.push_back({{"tool", {{"id", "t1"}, {"title", "Read a file"}, {"status", ""}}}});
  chunks.push_back({{"toolUpdate", {{"id", "t1"}, {"status", "completed"}}}});
  script({{"prompts", {chunks}}});
  // The stream is opened and its greeting read before the turn starts, so that no event of the run
  // can be missed.
  server::testing::RawConn stream(srv->Port());
  stream.Write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_NE(stream.Read(": hello\n\n").find(": hello"), std::string::npos);

  json run = start({{"prompt", "  Tighten it  "}});
  EXPECT_EQ(run["prompt"], "Tighten it");
  EXPECT_EQ(run["status"], "running");
  EXPECT_EQ(run["thread"], run["id"]);
  EXPECT_EQ(run["timeline"], tl);
  runs::Run done = ended(run);
  EXPECT_EQ(done.status, "done") << done.error;
  ASSERT_EQ(done.steps.size(), 2u);
  EXPECT_EQ(done.steps[0].kind, "text");
  EXPECT_EQ(done.steps[0].text, "0123456789");
  EXPECT_EQ(done.steps[1].kind, "tool");
  EXPECT_EQ(done.steps[1].text, "Read a file");
  EXPECT_EQ(done.steps[1].status, "completed");
  const std::string got = stream.Read(R"("status":"done")");
  EXPECT_NE(got.find(R"(data: {"type":"run","run":{"id":")" + done.id), std::string::npos) << got;

  // What the agent was given.
  json init = events("initialize")[0]["params"];
  EXPECT_EQ(init["protocolVersion"], 1);
  json start = events("start")[0];
  EXPECT_EQ(start["cwd"], area().Dir());
  // Two different tokens are given out: the program's environment holds the shell token, while the
  // MCP entry of the session holds one made for the thread.
  EXPECT_EQ(start["env"]["TULVO_TOKEN"], acp::ShellToken(area().conns.place()));
  json session = events("session/new")[0]["params"];
  EXPECT_EQ(session["cwd"], dir);
  json mcp = session["mcpServers"][0];
  EXPECT_EQ(mcp["args"][1], p->View.SelfURL() + "/p/p1/mcp/" + done.id);
  // The token is made from the thread's id. This run is the first of its thread, so its own id
  // serves.
  EXPECT_EQ(mcp["env"][0]["value"], acp::ThreadToken(area().conns.place(), done.id));
  EXPECT_TRUE(fs::exists(dir + "/agent/threads")) << "the thread is on disk";

  auto list = json::parse(srv->Get("/api/agent/runs").body());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], "done");
}

TEST_F(AgentRuns, AnAgentDeclaringHttpGetsTheHttpEntryWithTheThreadToken) {
  // An agent that declares HTTP gets its MCP entry with the token in a header. The entry in the
  // test above passes it in an environment variable instead.
  script({{"http", true}});
  json run = start({{"prompt", "Hi"}});
  EXPECT_EQ(ended(run).status, "done");
  json mcp = events("session/new")[0]["params"]["mcpServers"][0];
  EXPECT_EQ(mcp["type"], "http");
  EXPECT_EQ(mcp["headers"][0]["value"],
            "Bearer " + acp::ThreadToken(area().conns.place(), run["id"].get<std::string>()));
}

TEST_F(AgentRuns, StartsAreRefusedPlainly) {
  EXPECT_EQ(srv->Get("/api/agent/runs").body(), "[]\n");
  // The first prompt is empty once trimmed and the second is not a text; both are answered as if
  // nothing had been asked.
  for (const json& body : {json{{"prompt", "   "}}, json{{"prompt", 3}}}) {
    Reply r = post("/api/agent/runs", body);
    EXPECT_EQ(r.result_int(), 400) << body;
    EXPECT_EQ(r.body(), R"({"error":"ask something"})"
                        "\n")
        << body;
  }
  Reply r = post("/api/agent/runs", {{"prompt", "Hi"}, {"timeline", "nope"}});
  EXPECT_EQ(r.result_int(), 400);
  EXPECT_EQ(r.body(), R"({"error":"no such timeline"})"
                      "\n");
  r = post("/api/agent/runs", {{"prompt", "Hi"}, {"agent", "nobody"}});
  EXPECT_EQ(r.result_int(), 503);
  EXPECT_EQ(r.body(), R"({"error":"no agent \"nobody\""})"
                      "\n");

  // The stalled prompt keeps the first turn running, so that the second one in its thread meets a
  // busy agent.
  script({{"prompts", {{{{"stall", true}}}}}});
  json run = start({{"prompt", "Wait"}});
  r = post("/api/agent/runs", {{"prompt", "Again"}, {"thread", run["thread"]}});
  EXPECT_EQ(r.result_int(), 409);
  EXPECT_EQ(r.body(), R"({"error":"the agent is still working on this"})"
                      "\n");
  EXPECT_EQ(post("/api/agent/runs/r99-000000/cancel", json::object()).result_int(), 404);

  // Without an open project the routes answer 409.
  server::closeOpen(h, p);
  Reply none = Send(srv->Port(), http::verb::get, "/api/agent/runs");
  EXPECT_EQ(none.result_int(), 409);
  EXPECT_EQ(none.body(), R"({"error":"no project is open"})");
}

TEST_F(AgentRuns, ThePromptCarriesTheNotesThatApplyInOrder) {
  // Three prompts with nothing to do: the turns end without any update, and only the texts that
  // were sent are left to compare.
  script({{"prompts", json::array({json::array(), json::array(), json::array()})}});
  area().Slots.StyleNote = [](const server::Server&) { return std::string("Keep it short."); };
  area().Slots.Mode = [](const server::Server&) { return std::string("lite"); };
  json first = start({{"prompt", "Tighten it"}});
  ASSERT_EQ(ended(first).status, "done");
  const std::string closing = "\n\n" + std::string(kClosing);
  // The first prompt of a session carries everything in a fixed order: the preamble, the note of
  // the lite mode, the style note, the words asked and the closing. The second turn, in the same
  // session, gets only its words and the closing.
  EXPECT_EQ(promptOf(0), std::string(kPreamble) + std::string(acp::kLiteNote) + "\n\n" +
                             "Keep it short.\n\nTighten it" + closing);

  json second = start({{"prompt", "More"}, {"thread", first["thread"]}, {"agent", "claude"}});
  EXPECT_EQ(second["agent"], "testagent") << "a thread keeps its agent";
  ASSERT_EQ(ended(second).status, "done");
  EXPECT_EQ(promptOf(1), "More" + closing);

  // A new program that cannot load the session hears the conversation again.
  area().Quit();
  json third = start({{"prompt", "Last"}, {"thread", first["thread"]}});
  ASSERT_EQ(ended(third).status, "done");
  // Two recorded starts show that the third turn really had a new program, which is what makes the
  // retelling below necessary.
  EXPECT_EQ(events("start", 2).size(), 2u);
  const std::string text = promptOf(2);
  EXPECT_TRUE(text.starts_with(std::string(kPreamble) + std::string(acp::kLiteNote) +
                               "\n\nKeep it short.\n\nEarlier in this conversation"))
      << text;
  EXPECT_NE(text.find("\nThe artist asked: Tighten it\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n\nLast" + closing)) << text;
}

TEST_F(AgentRuns, AThreadLetGoFromMemoryIsReadBackBeforeItsNextTurn) {
  script({{"loadSession", true}, {"prompts", json::array({json::array(), json::array()})}});
  json first = start({{"prompt", "Tighten it"}});
  runs::Run done = ended(first);
  ASSERT_EQ(done.status, "done");
  // LetGo never drops a thread waiting for its save: save it, then drop it
  // as LetGo does, leaving the file and no run in memory.
  ASSERT_TRUE(area().store.SaveNow());
  {
    std::lock_guard lock(area().Mu);
    std::erase_if(area().store.Runs, [&](const runs::Run& r) { return r.thread == done.thread; });
  }
  // Names another agent on purpose: the agent kept with the thread on disk has to win, which also
  // shows that the thread was read back before the run was made.
  json next = start({{"prompt", "More"}, {"thread", done.thread}, {"agent", "claude"}});
  EXPECT_EQ(next["thread"], done.thread);
  EXPECT_EQ(next["agent"], "testagent");
  EXPECT_EQ(next["session"], done.session) << "the conversation goes on";
  EXPECT_EQ(ended(next).status, "done");
  // The run read back from the file and the new one.
  EXPECT_EQ(area().List().size(), 2u);
}

TEST_F(AgentRuns, HowATurnEndsDecidesWhetherItsProposalLands) {
  struct Case {
    std::string stop;
    std::string status, error, proposal;
    bool keepStep;
  };
  // A turn that ends by itself or at its limit counts as done, so its proposal is kept and the run
  // gets a "keep" step; the limit only shows in the error text. A refusal fails the run and leaves
  // the proposal open, with no such step.
  const Case cases[] = {
      {"end_turn", "done", "", "kept", true},
      {"max_tokens", "done", "The agent stopped at its limit", "kept", true},
      {"refusal", "failed", "The agent declined", "open", false},
  };
  for (const Case& c : cases) {
    auto [run, proposal] = turnWithAProposal(c.stop);
    ASSERT_FALSE(proposal.empty());
    runs::Run r = ended(run);
    EXPECT_EQ(r.status, c.status) << c.stop;
    EXPECT_EQ(r.error, c.error) << c.stop;
    EXPECT_EQ(p->Eng.load()->Proposal(proposal)->status, c.proposal) << c.stop;
    // A run may end with no step at all, so emptiness is checked before back(), which must not be
    // called on an empty list.
    const bool keepStep = !r.steps.empty() && r.steps.back().tool == "keep";
    EXPECT_EQ(keepStep, c.keepStep) << c.stop;
  }
}

TEST_F(AgentRuns, ADoneTurnWhoseScriptRunsOnLandsWhenTheScriptEnds) {
  // Atomic because the area may call the slot from the thread of a turn while the test changes the
  // value.
  std::atomic<bool> scriptRuns{true};
  area().Slots.BgRunning = [&](const server::Server&, const std::string&) {
    return scriptRuns.load();
  };
  auto [run, proposal] = turnWithAProposal("end_turn");
  ASSERT_FALSE(proposal.empty());
  auto e = p->Eng.load();
  EXPECT_EQ(ended(run).status, "done");
  EXPECT_EQ(e->Proposal(proposal)->status, "open") << "held back while its script runs";
  // The script's end offers the run for landing again.
  scriptRuns = false;
  area().Land(run["id"]);
  EXPECT_EQ(e->Proposal(proposal)->status, "kept");
}

TEST_F(AgentRuns, TheNextTurnGoesOnInTheThreadsProposalWhileItIsOpenOrStale) {
  auto e = p->Eng.load();
  // The proposal needs a clip it can lose. 50 of the source's 200 frames are inserted as one clip,
  // whose id the proposal's move names; when the clip is later deleted from the timeline, the move
  // has nothing to act on.
  engine::Source s{.id = "s1", .name = "interview", .frames = 200, .fps = 25};
  s.media.push_back(engine::Media{.key = "v1", .kind = "video"});
  e->AddSources(engine::Bin{.id = "media", .name = "Media"}, {s});
  auto put = e->Apply(
      tl, engine::Request{.ops = {engine::Op{.op = "insert", .src = "s1", .len = 50, .a = "-"}}});
  ASSERT_TRUE(put && put->status == engine::Outcome::ok);
  ASSERT_EQ(e->Get(tl)->timeline->clips.size(), 1u);
  const std::string clip = e->Get(tl)->timeline->clips[0].id;

  script({{"prompts", json::array({json::array(), json::array(), json::array()})}});
  json first = start({{"prompt", "Move it"}});
  ASSERT_EQ(ended(first).status, "done");
  // Opened only after the first turn is done, so that the end of that turn cannot land it.
  // SetProposal then ties it to the run by hand.
  auto made = e->Begin(tl, "Later", "agent", first["id"].get<std::string>(),
                       {engine::Op{.op = "move", .clip = clip, .at = 300}}, false, "testagent");
  ASSERT_TRUE(made) << made.error().message();
  area().SetProposal(first["id"].get<std::string>(), made->id);
  // Applied to the timeline itself and not to the proposal, which is what turns the proposal
  // stale.
  ASSERT_EQ(
      e->Apply(tl, engine::Request{.ops = {engine::Op{.op = "delete", .clip = clip}}})->status,
      engine::Outcome::ok);
  ASSERT_EQ(e->Proposal(made->id)->status, "stale");

  json next = start({{"prompt", "Fix it"}, {"thread", first["thread"]}});
  EXPECT_EQ(next["proposal"], made->id) << "a stale proposal is still the thread's";
  ASSERT_EQ(ended(next).status, "done");
  EXPECT_EQ(e->Proposal(made->id)->status, "stale") << "a stale one does not land";

  // A discarded proposal is neither open nor stale, so the next run of the thread starts without
  // one.
  ASSERT_TRUE(e->Discard(made->id, ""));
  json last = start({{"prompt", "Again"}, {"thread", first["thread"]}});
  EXPECT_FALSE(last.contains("proposal")) << last;
  ended(last);
}

TEST_F(AgentRuns, AStopWhilePromptingSendsOneCancel) {
  // One stalled prompt for the turn stopped over the route, and one for the turn stopped through
  // the op.
  script({{"prompts", {{{{"stall", true}}}, {{{"stall", true}}}}}});
  json run = start({{"prompt", "Wait"}});
  // Waits until the agent has the prompt, so that the stop falls within the prompting and has
  // something to cancel.
  events("session/prompt");
  Reply r = post("/api/agent/runs/" + run["id"].get<std::string>() + "/cancel", json::object());
  EXPECT_EQ(r.result_int(), 200);
  EXPECT_EQ(r.body(), "{\"ok\":true}\n");
  EXPECT_EQ(ended(run).status, "cancelled");
  EXPECT_EQ(events("session/cancel").size(), 1u);
  EXPECT_EQ(post("/api/agent/runs/" + run["id"].get<std::string>() + "/cancel", json::object())
                .result_int(),
            200)
      << "a run that ended is found, and nothing more is sent";

  // The same through the ops: asked, listed while it runs, stopped.
  json asked = json::parse(
      post("/api/ops/agent.ask", {{"prompt", "Wait"}, {"agent", "testagent"}, {"project", "p1"}})
          .body());
  ASSERT_TRUE(asked["result"].contains("run")) << asked;
  const std::string id = asked["result"]["run"];
  json listed = json::parse(post("/api/ops/agent.runs", {{"state", "running"}}).body());
  ASSERT_EQ(listed["result"]["runs"].size(), 1u) << listed;
  EXPECT_EQ(listed["result"]["runs"][0]["id"], id);
  events("session/prompt", 2);
  json stopped = json::parse(post("/api/ops/agent.cancel", {{"run", id}}).body());
  EXPECT_EQ(stopped["status"], "ok") << stopped;
  EXPECT_EQ(ended(area(), id).status, "cancelled");
  // One cancel for each of the two turns. The repeated stop of the ended run comes before the
  // second turn, so a message sent for it would show here as a third.
  EXPECT_EQ(events("session/cancel", 2).size(), 2u);
}

TEST_F(AgentRuns, ForgettingAnAgentEndsItsIdleProgramAndTheNextTurnStartsAnew) {
  script({{"prompts", {json::array(), json::array()}}});
  EXPECT_EQ(ended(start({{"prompt", "One"}})).status, "done");
  // Taken from the record while the first program is idle. groupGone is given this pid as the
  // number of the process group.
  const pid_t first = events("start")[0]["pid"];
  area().Forget("codex");
  EXPECT_TRUE(area().conns.Filed("testagent")) << "another agent's program stays";
  area().Forget("testagent");
  EXPECT_FALSE(area().conns.Filed("testagent"));
  EXPECT_TRUE(groupGone(first)) << "no turn used it";
  EXPECT_EQ(ended(start({{"prompt", "Two"}})).status, "done");
  EXPECT_EQ(events("start", 2).size(), 2u);
}

TEST_F(AgentRuns, AnAgentIgnoringTheStopIsLetGoAfterTheGrace) {
  script({{"ignoreCancel", true}, {"prompts", {{{{"stall", true}}}, json::array()}}});
  // The agent neither ends its prompt nor heeds the cancel, so only the end of the grace lets the
  // turn finish. It is shortened before the turn starts, to keep the test quick.
  area().Waits.grace = 300ms;
  json run = start({{"prompt", "Wait"}});
  events("session/prompt");
  const pid_t first = events("start")[0]["pid"];
  EXPECT_TRUE(area().Stop(run["id"]));
  EXPECT_EQ(ended(run).status, "cancelled");
  EXPECT_TRUE(groupGone(first));
  // The replacement script leaves out ignoreCancel and the stall, so the turn of the new program
  // can end by itself.
  script({{"prompts", {json::array()}}});
  EXPECT_EQ(ended(start({{"prompt", "Next"}})).status, "done");
  EXPECT_EQ(events("start", 2).size(), 2u) << "the next turn starts a new program";
}

TEST_F(AgentRuns, SilenceEndsTheTurnWithTheStallText) {
  script({{"prompts", {{{{"stall", true}}}}}});
  // The agent is alive and has its prompt but sends nothing, so it is the limit on silence that
  // ends the turn. The run's error is compared with the words for the same 300 ms, and the full
  // wording is then checked for 20 minutes.
  area().Waits.stall = 300ms;
  runs::Run r = ended(start({{"prompt", "Wait"}}));
  EXPECT_EQ(r.status, "failed");
  EXPECT_EQ(r.error, stalledWords(300ms));
  EXPECT_EQ(stalledWords(20min),
            "Nothing came from the agent for 20 minutes, so its turn was ended. What it made so "
            "far is kept as a proposal.");
}

TEST_F(AgentRuns, BrokenAgentsFailClearlyWithTheirProgramGone) {
  // One way for an agent to misbehave and how its run has to end. An empty error with "failed"
  // means that the wording is left open, though there must still be some.
  struct Case {
    std::string name;
    json script;
    std::string status, error;
    // Short only where the limit is what is tested: a loaded machine can
    // take longer than that to start the agent.
    std::chrono::seconds start = 30s;
  };
  const Case cases[] = {
      {"non-JSON lines are skipped",
       {{"prompts", {{{{"raw", "not json"}}, {{"text", "fine"}}}}}},
       "done",
       ""},
      {"exits at once", {{"exitAtStart", 3}}, "failed", ""},
      {"never answers initialize",
       {{"initialize", "ignore"}},
       "failed",
       "the agent did not answer: no answer to initialize in 1s",
       1s},
      {"dies mid-prompt", {{"prompts", {{{{"exit", 3}}}}}}, "failed", "the agent stopped"},
      {"floods",
       {{"prompts", {{{{"flood", "requests"}}}}}},
       "failed",
       std::string(acp::kErrFlooded)},
      {"throws in its prompt",
       {{"prompts", {{{{"throw", "The model quota ran out"}}}}}},
       "failed",
       "The model quota ran out"},
  };
  for (const Case& c : cases) {
    // Without this, events("start")[0] below would give the pid of the first case's program in
    // each later case.
    fs::remove(record);
    script(c.script);
    Durations d;
    d.limits.start = c.start;
    // Each case gets an area of its own, with its own start limit and its own programs, so a
    // broken agent cannot touch the next case. Begin is called on it directly, because the routes
    // lead to the project's area.
    auto a = NewAgents(p->View, std::nullopt, d);
    StartReq req{.prompt = "Go", .agent = "testagent"};
    auto run = a->Begin(req);
    ASSERT_TRUE(run) << c.name << ": " << run.error().message();
    runs::Run r = ended(*a, run->id);
    EXPECT_EQ(r.status, c.status) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(r.error, c.error) << c.name;
    }
    if (c.status == "failed") {
      EXPECT_FALSE(r.error.empty()) << c.name;
    }
    const pid_t pid = events("start")[0]["pid"];
    // A turn that went well leaves its program idle, so the area has to be told to quit before the
    // group can be expected to go. For the failed cases the same check shows that nothing was left
    // behind.
    a->Quit();
    EXPECT_TRUE(groupGone(pid)) << c.name;
  }
}

TEST_F(AgentRuns, AnAgentThatNeedsSigningInSaysWhichOneAndHow) {
  // The first way to sign in has a description, which follows its name in brackets, and the second
  // has none and shows its name alone. "Test" is the name that script() gives the agent.
  script({{"authRequired", true},
          {"authMethods",
           {{{"id", "key"}, {"name", "Use an API key"}, {"description", "Set TEST_API_KEY"}},
            {{"id", "browser"}, {"name", "Log in"}}}}});
  runs::Run r = ended(start({{"prompt", "Hi"}}));
  EXPECT_EQ(r.status, "failed");
  EXPECT_EQ(r.error,
            "Test needs you to sign in. The ways it offers: Use an API key (Set TEST_API_KEY); Log "
            "in.");
  ASSERT_TRUE(r.refusal);
  EXPECT_EQ(r.refusal->code, "signin");

  // Without a name the text uses the id, and without any way offered it points to this computer.
  // For "codex" it points to the card in Settings, although a way is offered, and calls the agent
  // "Codex" and not by the name in its entry.
  EXPECT_EQ(SignInAsked({.id = "mine"}, {}),
            "mine needs you to sign in: sign it in on this computer, then try again.");
  EXPECT_EQ(SignInAsked({.id = "codex", .name = "codex-acp"}, {{.id = "chatgpt"}}),
            "Codex needs you to sign in: sign it in on its card in Settings, then try again.")
      << "an agent with a set-up card of its own";
}

// A custom agent's row follows what its last turn found: signed out until a
// turn gets through or its set-up changes.
TEST_F(AgentRuns, ACustomAgentsRowSaysWhenATurnFoundItSignedOut) {
  auto row = [&] {
    for (const Harness& r : Harnesses(area()))
      if (r.id == "testagent") return std::pair(r.status, r.note);
    // A row that is not there gives a pair no check expects, so the test fails with readable
    // values.
    return std::pair(std::string("no row"), std::string());
  };
  const auto ready = std::pair<std::string, std::string>("ready", "Your agent");
  const auto signin = std::pair<std::string, std::string>("signin", "Not signed in");
  script({{"authRequired", true}, {"authMethods", {{{"id", "key"}, {"name", "Use an API key"}}}}});
  area().Forget("testagent");  // what earlier tests of this program left
  EXPECT_EQ(row(), ready);
  EXPECT_EQ(ended(start({{"prompt", "Hi"}})).status, "failed");
  EXPECT_EQ(row(), signin);

  area().Forget("testagent");
  EXPECT_EQ(row().first, "ready") << "a changed set-up is tried again";
  // Forgetting made the row ready without any turn having got through, so the next refusal has to
  // mark it again.
  EXPECT_EQ(ended(start({{"prompt", "Hi"}})).status, "failed");
  ASSERT_EQ(row().first, "signin");
  script({{"prompts", {json::array()}}});
  // Makes the next turn start a program with the new script. Forget is not used here, as it would
  // make the row ready by itself and hide what the finished turn does.
  area().Quit();
  EXPECT_EQ(ended(start({{"prompt", "Again"}})).status, "done");
  EXPECT_EQ(row(), ready);
}

// The op from outside the project: a parked project wakes for it, and the
// answer names the run that goes on in the background.
TEST_F(AgentRuns, AskingAParkedProjectWakesItAndStartsATurn) {
  script({{"prompts", {{{{"text", "Done."}}}}}});
  // The way to wake a project is handed to the host as a function. It has to be in place before
  // the op is asked, since the project is parked by then.
  h.Near.Wake = [this](server::Proj& q) { return server::wake(q, h); };
  server::park(*p);
  ASSERT_TRUE(p->Parked);
  // Asked on the view of the registry's None and not on the project's own, so the op has to find
  // the project by its name "Demo"; the answer gives its id, p1.
  auto asked = oprun::runOp(
      h.Reg.None->View, "agent.ask",
      json{{"prompt", "Tighten it"}, {"project", "Demo"}, {"agent", "testagent"}}.dump(), false,
      {.By = "api"});
  ASSERT_TRUE(asked) << asked.error().message();
  EXPECT_FALSE(p->Parked);
  const json& out = asked->Result;
  // Exactly the project, the run, its thread and its status, so a field added to the answer has to
  // be added here too.
  EXPECT_EQ(out.size(), 4u) << out;
  EXPECT_EQ(out["project"], "p1");
  EXPECT_EQ(out["status"], "running");
  EXPECT_EQ(out["thread"], out["run"]) << "a new thread is named after its first run";
  runs::Run r = ended(area(), out["run"]);
  EXPECT_EQ(r.status, "done");
  EXPECT_EQ(r.prompt, "Tighten it");
  EXPECT_NE(promptOf(0).find("\n\nTighten it\n\n"), std::string::npos) << "the agent was asked";
}

TEST_F(AgentRuns, TwoTurnsStartedTogetherStartOneProgram) {
  // The answer to initialize is held back for 300 ms, which leaves time for the second turn to
  // arrive while the program of the first is still starting. Both have to wait for that one start
  // and share its program.
  script({{"initializeDelay", 300}, {"prompts", json::array({json::array(), json::array()})}});
  json a, b;
  std::thread other([&] { b = start({{"prompt", "B"}}); });
  a = start({{"prompt", "A"}});
  // b is written by the other thread, so it may be read only after the join.
  other.join();
  EXPECT_EQ(ended(a).status, "done");
  EXPECT_EQ(ended(b).status, "done");
  EXPECT_EQ(events("start").size(), 1u);
}

TEST_F(AgentRuns, ARunCutShortByACrashCarriesOnAfterTheRestart) {
  script({{"prompts", {{{{"stall", true}}}, json::array()}}});
  // Two areas over one project play the program before and after a crash. The first is never told
  // to stop, so what it saved still says that the run is going. Reset on the second loads those
  // files.
  auto before = NewAgents(p->View, std::nullopt);
  before->Reset();
  auto run = before->Begin({.prompt = "Tighten it", .agent = "testagent"});
  ASSERT_TRUE(run);
  events("session/prompt");

  // The files say it runs, as after kill -9: it loads paused and carries on.
  auto after = NewAgents(p->View, std::nullopt);
  after->Reset();
  {
    // The block releases the lock before CarryOnAll and ended(), the second of which takes Mu
    // itself.
    std::lock_guard lock(after->Mu);
    runs::Run* r = after->Find(run->id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, "paused");
  }
  // The stalled script would hold up the run again, so the program started for the second area
  // gets one that ends at once.
  script({{"prompts", {json::array()}}});
  after->CarryOnAll();
  EXPECT_EQ(ended(*after, run->id).status, "done");
  // Its session never reached the file, so a new one starts; it is still
  // the thread's first run.
  EXPECT_EQ(promptOf(1),
            std::string(kPreamble) + std::string(kCarryOnNote) + "\n\n" + std::string(kClosing));
  runs::Run r = ended(*after, run->id);
  ASSERT_FALSE(r.steps.empty());
  // The pause stays in the run as its last step. Carrying on marks it resumed and gives it an end
  // instead of adding a step.
  EXPECT_EQ(r.steps.back().kind, "pause");
  EXPECT_EQ(r.steps.back().status, "resumed");
  EXPECT_TRUE(r.steps.back().until.has_value());
}

TEST_F(AgentRuns, APausedRunWaitingOnAQuestionIsToldToAskAgain) {
  auto a = NewAgents(p->View, std::nullopt);
  // The lookup of the agent is replaced by one that fails, so carrying on stops before any program
  // is started, and the reason given here ends up in the run's error.
  a->Spec = [](const server::Host&, std::string_view) -> errs::Result<AgentSpec> {
    return errs::Error("Gemini CLI is not installed");
  };
  {
    std::lock_guard lock(a->Mu);
    runs::Run r{.id = "r1-000000", .thread = "r1-000000", .agent = "gemini", .status = "paused"};
    r.steps = {{.kind = "question", .text = "Which take?", .status = "expired"},
               {.kind = "pause", .text = "Paused", .status = "paused"}};
    a->store.Runs.push_back(r);
  }
  // Called without the lock, which is taken only to read the result. Nothing waits in between, so
  // the failure has to be in the run by the time CarryOn returns.
  a->CarryOn("r1-000000");
  std::lock_guard lock(a->Mu);
  runs::Run* r = a->Find("r1-000000");
  EXPECT_EQ(r->status, "failed");
  EXPECT_EQ(r->error, "It was paused, and can't carry on: Gemini CLI is not installed");
  EXPECT_EQ(r->steps[1].status, "paused") << "its pause steps stay";
}

TEST_F(AgentRuns, APauseEndsTheTurnPausedAndSavesItsThread) {
  script({{"prompts", {{{{"stall", true}}}}}});
  json run = start({{"prompt", "Wait"}});
  // The pause has to meet a turn that is prompting, which is also what makes the single cancel
  // below certain to be due.
  events("session/prompt");
  area().PauseAll("Paused for the update", std::chrono::system_clock::now(), 6s);
  runs::Run r = ended(run);
  EXPECT_EQ(r.status, "paused");
  ASSERT_FALSE(r.steps.empty());
  EXPECT_EQ(r.steps.back().kind, "pause");
  EXPECT_EQ(r.steps.back().text, "Paused for the update");
  EXPECT_EQ(events("session/cancel").size(), 1u);
  // The first file of the folder will do, because only one thread was started. Nothing waits for a
  // later save: once the run is seen as paused, the file has to say so as well.
  const std::string file =
      server::testing::slurp((fs::directory_iterator(dir + "/agent/threads")->path()).string());
  EXPECT_NE(file.find(R"("status":"paused")"), std::string::npos) << file;
}

// The agent's requests to the editor, answered by rule or by the artist.
struct Requests : AgentRuns {
  testing::AskTimeoutEnv bounded{"30"};  // a card the artist misses fails the test, not hangs it
  std::unique_ptr<testing::Artist> artist;
  void SetUp() override {
    AgentRuns::SetUp();
    // The artist is bound to the area, so it is made only once the base SetUp has opened the
    // project, and it is dropped before the base TearDown closes it.
    artist = std::make_unique<testing::Artist>(area());
  }
  void TearDown() override {
    artist.reset();
    AgentRuns::TearDown();
  }
  Reply answer(const std::string& run, const json& body) {
    return post("/api/agent/runs/" + run + "/ask", body);
  }
  // Whether the agent read that message, waiting a while for it.
  bool received(const json& want) {
    // events() returns as soon as it has one line, which may not be the one wanted, so this loop
    // looks again until the message turns up or 20 s have passed. Both sides are compared as
    // parsed JSON, so that the order of keys and the spacing do not matter.
    for (auto by = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < by;
         std::this_thread::sleep_for(20ms))
      for (const json& l : events("received"))
        if (json::parse(l["line"].get<std::string>(), nullptr, false) == want) return true;
    return false;
  }
  // What the agent got back for each of its permission requests, in order.
  std::vector<json> answers(size_t n) {
    std::vector<json> got;
    // n counts the answers to requests of all methods, and those to other methods are left out
    // only afterwards. The result can therefore be shorter than n, so the tests check its size or
    // use at().
    for (const json& a : events("answer", n))
      if (a["method"] == "session/request_permission") got.push_back(a["result"]);
    return got;
  }
};

// One script entry that makes the agent ask for permission. With a null input the card shows the
// title alone; otherwise the input follows the title as JSON.
json permission(const std::string& title, const std::string& kind, const json& input,
                const json& options) {
  return {{"permission",
           {{"title", title}, {"kind", kind}, {"rawInput", input}, {"options", options}}}};
}

// "always" comes without a name, so the card has to show its id in place of one.
const json kShellOptions = json::parse(R"([
  {"optionId": "yes", "name": "Yes", "kind": "allow_once"},
  {"optionId": "always", "kind": "allow_always"},
  {"optionId": "no", "name": "No", "kind": "reject_once"}])");

TEST_F(Requests, AShellCommandAsksTheArtistOverTheRouteAndTheOp) {
  // One prompt with four requests: two permissions for the artist, a file read the editor does not
  // offer, and a permission for a session that no run uses. The last two are written as raw
  // JSON-RPC with the ids "fs-1" and 7, by which their answers are recognised further down.
  script({{"prompts",
           {{permission("rm -rf build", "execute", {{"command", "rm -rf build"}}, kShellOptions),
             permission("ls", "execute", json(nullptr), kShellOptions),
             {{"raw", R"({"jsonrpc":"2.0","id":"fs-1","method":"fs/read_text_file","params":{}})"}},
             {{"raw", json{{"jsonrpc", "2.0"},
                           {"id", 7},
                           {"method", "session/request_permission"},
                           {"params", {{"sessionId", "old"}, {"toolCall", {{"kind", "execute"}}}}}}
                          .dump()}}}}}});
  const std::string run = start({{"prompt", "Tidy up"}})["id"];

  auto first = artist->NextCard();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->card.kind, "ask");
  EXPECT_EQ(first->card.text, R"(rm -rf build {"command":"rm -rf build"})")
      << "the input the allowance binds is on the card";
  EXPECT_EQ(first->card.options, (std::vector<AskOption>{{"yes", "Yes", "allow_once"},
                                                         {"always", "always", "allow_always"},
                                                         {"no", "No", "reject_once"}}));
  // A wrong answer does not use the card up. An option the card lacks gives 404 and a body that is
  // no object gives 400, and the right answer is still taken after both.
  Reply refused = answer(run, {{"ask", first->card.id}, {"option", "maybe"}});
  EXPECT_EQ(refused.result_int(), 404);
  EXPECT_EQ(json::parse(refused.body())["error"], "no such ask waiting");
  EXPECT_EQ(answer(run, json::array()).result_int(), 400);
  Reply ok = answer(run, {{"option", "yes"}});  // the run's one waiting card
  EXPECT_EQ(ok.result_int(), 200) << ok.body();
  EXPECT_EQ(json::parse(ok.body()), json({{"ok", true}}));

  auto second = artist->NextCard();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->card.text, "ls");
  // The second card is answered through the op, naming its ask, to show that both ways give the
  // agent the same form of outcome.
  json op = json::parse(
      post("/api/ops/agent.answer", {{"run", run}, {"ask", second->card.id}, {"option", "no"}})
          .body());
  EXPECT_EQ(op["status"], "ok") << op;
  EXPECT_EQ(op["result"], json({{"answered", run}}));

  std::vector<json> got = answers(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], json::parse(R"({"outcome":{"outcome":"selected","optionId":"yes"}})"));
  EXPECT_EQ(got[1], json::parse(R"({"outcome":{"outcome":"selected","optionId":"no"}})"));
  // In JSON-RPC -32601 means that the method was not found, so the agent can tell this from a read
  // that failed.
  EXPECT_TRUE(received(json::parse(R"({"jsonrpc":"2.0","id":"fs-1","error":{"code":-32601,
      "message":"the editor does not offer fs/read_text_file"}})")));
  EXPECT_TRUE(received(json::parse(R"({"jsonrpc":"2.0","id":7,
      "result":{"outcome":{"outcome":"cancelled"}}})")))
      << "a session no active run uses is refused at once";

  runs::Run r = ended(area(), run);
  EXPECT_EQ(r.status, "done");
  // Only the two cards became steps; the requests refused without the artist left none. A step
  // takes the kind of the option chosen as its status, not the option's id.
  ASSERT_EQ(r.steps.size(), 2u);
  EXPECT_EQ(r.steps[0].status, "allow_once");
  EXPECT_EQ(r.steps[1].status, "reject_once");
}

TEST_F(Requests, AnUnansweredAskGetsTheAgentsRejectOption) {
  // Replaces the fixture's longer limit before the turn starts. The artist takes no card in this
  // test, so the time has to run out.
  testing::AskTimeoutEnv soon{"1"};
  script({{"prompts", {{permission("make", "execute", json(nullptr), json::parse(R"([
               {"optionId": "yes", "name": "Yes", "kind": "allow_once"},
               {"optionId": "never", "name": "Never", "kind": "reject_always"},
               {"optionId": "no", "name": "No", "kind": "reject_once"}])"))}}}});
  json run = start({{"prompt", "Build"}});
  // "never" comes before "no" in the list, so taking the first refusal would be wrong: a missed
  // card may refuse this one request but not all later ones.
  EXPECT_EQ(answers(1).at(0), json::parse(R"({"outcome":{"outcome":"selected","optionId":"no"}})"));
  runs::Run r = ended(run);
  ASSERT_EQ(r.steps.size(), 1u);
  EXPECT_EQ(r.steps[0].status, "timed_out");
}

TEST_F(Requests, QuestionsAndPlansGoRound) {
  std::vector<std::map<std::string, std::string>> styled;
  // Records the answers handed on as style. Of the three cards below only the first, whose source
  // is "style", may add an entry; the two plan reviews add none.
  area().Slots.AddStyle = [&](const server::Server&, const std::vector<Question>&,
                              const std::map<std::string, std::string>& answers) {
    styled.push_back(answers);
  };
  const json question = json::parse(R"({"kind": "question", "source": "style", "questions": [
      {"question": "Pace?", "header": "Pace", "multiSelect": false,
       "options": [{"label": "Fast", "description": ""}, {"label": "Slow", "description": ""}]}]})");
  // The editor's own cards travel as permission requests with an empty title and no options. What
  // to show is under _meta.editor, and its kind decides which card it becomes.
  auto editor = [](const json& e) {
    return json{{"permission", {{"title", ""}, {"kind", "other"}, {"_meta", {{"editor", e}}}}}};
  };
  script(
      {{"prompts",
        {{editor(question), editor({{"kind", "plan"}, {"plan", "1. Cut the intro"}}),
          editor({{"kind", "question"}, {"questions", json::array()}, {"plan", "Only this"}})}}}});
  const std::string run = start({{"prompt", "Trailer"}})["id"];

  auto asked = artist->NextCard();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->card.kind, "question");
  EXPECT_EQ(asked->card.text, "Pace?");
  // Answers and annotations are both keyed by the text of the question, and the agent gets them
  // back under the same keys.
  EXPECT_EQ(answer(run, {{"answers", {{"Pace?", "Fast"}}},
                         {"annotations", {{"Pace?", {{"why", "trailer"}}}}}})
                .result_int(),
            200);
  auto plan = artist->NextCard();
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->card.kind, "plan_review");
  EXPECT_EQ(plan->card.text, "1. Cut the intro");
  // "edit" sends the plan back with the artist's note, which has to reach both the agent and the
  // run's step.
  json op = json::parse(
      post("/api/ops/agent.answer", {{"run", run}, {"option", "edit"}, {"note", "Shorter"}})
          .body());
  EXPECT_EQ(op["status"], "ok") << op;
  auto empty = artist->NextCard();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->card.kind, "plan_review") << "a question with no questions shows its plan";
  EXPECT_EQ(empty->card.text, "Only this");
  EXPECT_EQ(answer(run, {{"option", "approve"}}).result_int(), 200);

  std::vector<json> got = answers(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], json::parse(R"({"outcome":{"outcome":"selected","optionId":"answer"},
      "_meta":{"editor":{"answers":{"Pace?":"Fast"},"annotations":{"Pace?":{"why":"trailer"}}}}})"));
  EXPECT_EQ(got[1], json::parse(R"({"outcome":{"outcome":"selected","optionId":"edit"},
      "_meta":{"editor":{"note":"Shorter"}}})"));
  // Approving without a note still sends the field, as an empty text.
  EXPECT_EQ(got[2], json::parse(R"({"outcome":{"outcome":"selected","optionId":"approve"},
      "_meta":{"editor":{"note":""}}})"));
  EXPECT_EQ(styled, (std::vector<std::map<std::string, std::string>>{{{"Pace?", "Fast"}}}));
  runs::Run r = ended(area(), run);
  // Each card left one step, whose status is worded from the choice: "edit" became "edited" and
  // "approve" became "approved".
  ASSERT_EQ(r.steps.size(), 3u);
  EXPECT_EQ(r.steps[0].status, "answered");
  EXPECT_EQ(r.steps[1].status, "edited");
  EXPECT_EQ(r.steps[1].note, "Shorter");
  EXPECT_EQ(r.steps[2].status, "approved");
}

TEST_F(Requests, AStopExpiresTheCardAndTellsTheAgentNothingWasChosen) {
  script({{"prompts", {{permission("make", "execute", json(nullptr), kShellOptions)}}}});
  json run = start({{"prompt", "Build"}});
  // The stop has to find a card that is still waiting, so the test takes the card first and leaves
  // it unanswered.
  ASSERT_TRUE(artist->NextCard());
  EXPECT_TRUE(area().Stop(run["id"]));
  // Unlike a card that timed out, this one is not answered with a reject option, although
  // kShellOptions has one: the outcome itself says cancelled.
  EXPECT_EQ(answers(1).at(0), json::parse(R"({"outcome":{"outcome":"cancelled"}})"));
  runs::Run r = ended(run);
  EXPECT_EQ(r.status, "cancelled");
  ASSERT_EQ(r.steps.size(), 1u);
  EXPECT_EQ(r.steps[0].status, "expired");
}

TEST_F(Requests, TheArtistsChoiceOnAnEditorToolBecomesAnAllowRule) {
  // Tells which editor tool a request is about from its title and kind. The flag separates
  // "inspect", which goes through without a card, from "deliver", which shows one with the words
  // given here. With no tool named, as for the read, the kind decides.
  area().Slots.ToolAsked = [](std::string_view title,
                              std::string_view kind) -> std::optional<AskedTool> {
    if (kind != "other") return std::nullopt;
    if (title == "inspect") return AskedTool{"inspect", false};
    if (title == "mcp__editor__deliver") return AskedTool{"deliver", true, "Render or hand off"};
    return std::nullopt;
  };
  const json deliver =
      permission("mcp__editor__deliver", "other", {{"a", 1}, {"b", {2}}}, kShellOptions);
  // Each prompt ends in a stall, so that its run stays active while Allowed is asked about it.
  // "deliver" comes twice, once to be allowed a single time and once for good.
  script({{"prompts",
           {{permission("Read cut.otio", "read", json(nullptr), json::parse(R"([
                 {"optionId": "no", "name": "No", "kind": "reject_once"},
                 {"optionId": "ever", "name": "Always", "kind": "allow_always"}])")),
             permission("inspect", "other", json(nullptr), kShellOptions),
             deliver,
             deliver,
             {{"stall", true}}},
            {{{"stall", true}}},
            {{{"stall", true}}}}}});
  const std::string first = start({{"prompt", "Render"}})["id"];
  auto once = artist->NextCard();
  ASSERT_TRUE(once);
  EXPECT_EQ(once->card.text, "Render or hand off")
      << "the read and inspect were allowed without a card; the tool reads by its title";
  EXPECT_EQ(answer(first, {{"option", "yes"}}).result_int(), 200);
  ASSERT_TRUE(artist->NextCard());
  std::vector<json> got = answers(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], json::parse(R"({"outcome":{"outcome":"selected","optionId":"ever"}})"))
      << "a read is allowed at once, with the allow option there is";
  EXPECT_EQ(got[1], json::parse(R"({"outcome":{"outcome":"selected","optionId":"yes"}})"));
  // The input is not written as the artist saw it: the keys are in another order and 2 is now 2.0.
  // It still has to count as the same input. The call uses up the allowance, so the same question
  // on the next line is refused.
  EXPECT_TRUE(area().Allowed(first, "deliver", R"({"b":[2.0],"a":1})"));
  EXPECT_FALSE(area().Allowed(first, "deliver", R"({"b":[2.0],"a":1})")) << "once only";
  EXPECT_EQ(answer(first, {{"option", "always"}}).result_int(), 200);
  // Waits until the fourth permission answer has reached the agent, so that the rule it made can
  // be relied on.
  answers(4);
  // After "always" the input no longer matters; an empty object will do.
  EXPECT_TRUE(area().Allowed(first, "deliver", "{}"));
  area().Stop(first);
  // A thread takes no new turn while one is running, so the stop has to be complete before the
  // next start.
  ended(area(), first);

  const std::string next = start({{"prompt", "Again"}, {"thread", first}})["id"];
  events("session/prompt", 2);
  EXPECT_TRUE(area().Allowed(next, "deliver", "{}")) << "always holds in the thread";
  area().Stop(next);
  ended(area(), next);
  const std::string other = start({{"prompt", "Elsewhere"}})["id"];
  events("session/prompt", 3);
  EXPECT_FALSE(area().Allowed(other, "deliver", "{}")) << "another thread";
  area().Stop(other);
  ended(area(), other);
}

// The area's events and texts without an agent: runs put in by hand.
struct Area : AgentRuns {
  std::unique_ptr<Agents> a;
  void SetUp() override {
    AgentRuns::SetUp();
    Durations d;
    // Wide enough for a quick run of updates to fall into one event, and short enough to wait out.
    d.coalesce = 500ms;
    a = NewAgents(p->View, std::nullopt, d);
  }
  void TearDown() override {
    a.reset();
    AgentRuns::TearDown();
  }
  void put(runs::Run r) {
    // Puts the run straight into the store, so no program starts and no event is sent. A run given
    // without a status counts as running.
    if (r.status.empty()) r.status = "running";
    std::lock_guard lock(a->Mu);
    a->store.Runs.push_back(std::move(r));
  }
};

TEST_F(Area, CoalescedUpdatesGoOutAsOneEventCarryingOnlyWhatChanged) {
  put({.id = "r1", .thread = "r1"});
  // Subscribe gives the queue and the function that ends the subscription; the test calls that
  // function before the area goes.
  auto [queue, end] = a->Subscribe();
  for (int i = 0; i < 10; ++i)
    a->Update("r1", {{"sessionUpdate", "agent_message_chunk"},
                     {"content", {{"type", "text"}, {"text", std::to_string(i)}}}});
  RunEvent ev;
  ASSERT_TRUE(queue->Next(ev, 5s));
  ASSERT_EQ(ev.run.steps.size(), 1u);
  EXPECT_EQ(ev.run.steps[0].text, "0123456789");
  // 600 ms is longer than the window of 500 ms, so a second event would have shown up by now.
  EXPECT_FALSE(queue->Next(ev, 600ms)) << "ten chunks, one event";

  // Thirty steps, the last changed: the event leaves the first 29 out.
  {
    std::lock_guard lock(a->Mu);
    runs::Run* r = a->Find("r1");
    r->steps.clear();
    for (int i = 0; i < 30; ++i) r->steps.push_back({.kind = "note", .text = std::to_string(i)});
  }
  a->Emit("r1");
  ASSERT_TRUE(queue->Next(ev, 1s));
  // From is the index of the first step the event carries. All steps were replaced since the last
  // event, so it starts at 0.
  EXPECT_EQ(ev.From, 0);
  {
    std::lock_guard lock(a->Mu);
    a->Find("r1")->steps.back().text = "changed";
  }
  a->Emit("r1");
  ASSERT_TRUE(queue->Next(ev, 1s));
  EXPECT_EQ(ev.From, 29);
  ASSERT_EQ(ev.run.steps.size(), 1u);
  EXPECT_EQ(ev.run.steps[0].text, "changed");
  {
    std::lock_guard lock(a->Mu);
    a->Find("r1")->To("cancelled");
  }
  a->Emit("r1");
  ASSERT_TRUE(queue->Next(ev, 1s));
  EXPECT_EQ(ev.From, 0) << "a new status carries every step";
  EXPECT_EQ(ev.run.steps.size(), 30u);
  end();
}

// Steps rewritten in the middle of a run, not only at its end: a page that
// lays each event's steps over its own from `from` on holds the run's steps.
TEST_F(Area, EventsFromTheFirstStepWrittenKeepThePageWhole) {
  put({.id = "r1", .thread = "r1"});
  auto [queue, end] = a->Subscribe();
  std::vector<runs::Step> page;
  auto chunk = [](const std::string& t) {
    return json{{"sessionUpdate", "agent_message_chunk"},
                {"content", {{"type", "text"}, {"text", t}}}};
  };
  // One write and the index its event has to start at, which is that of the first step written and
  // not of the last. The answered card is step 3, so its event starts at 3 although a text already
  // follows it as step 4.
  struct change {
    const char* what;
    std::function<void()> write;
    int64_t from;
    bool emits = false;  // the writer emits the run itself
  };
  const change changes[] = {
      {"a tool call",
       [&] {
         a->Update("r1", {{"sessionUpdate", "tool_call"}, {"toolCallId", "t1"}, {"title", "Read"}});
       },
       0},
      {"text after it", [&] { a->Update("r1", chunk("Looking")); }, 1},
      {"more of that text", [&] { a->Update("r1", chunk(" closer")); }, 1},
      {"an editor step", [&] { a->AddStep("r1", "edit", "Cut the pause", ""); }, 2, true},
      {"a card", [&] { a->addStep("r1", {.kind = "ask", .status = "waiting", .id = "ask9"}); }, 3,
       true},
      {"text after the card", [&] { a->Update("r1", chunk("Waiting")); }, 4},
      {"the card answered",
       [&] { a->Settle("r1", "ask9", [](runs::Step& s) { s.To("allow_once"); }); }, 3, true},
      {"the first call ends",
       [&] {
         // Two writes share one event: the call at step 0 ends, and the text at step 4 grows. The
         // lower index decides, so every step is sent.
         a->Update("r1", {{"sessionUpdate", "tool_call_update"},
                          {"toolCallId", "t1"},
                          {"status", "completed"}});
         a->Update("r1", chunk(" done"));
       },
       0},
      {"a plan",
       [&] {
         a->Update("r1", {{"sessionUpdate", "plan"}, {"entries", {{{"content", "Cut"}}}}});
       },
       5},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    c.write();
    // Emit sends an event even when nothing changed, as the end of this test shows. After a writer
    // that sent its own, a further one would stay in the queue and be read in place of the next
    // case's event.
    if (!c.emits) a->Emit("r1");
    RunEvent ev;
    ASSERT_TRUE(queue->Next(ev, 2s));
    EXPECT_EQ(ev.From, c.from);
    // From may equal the number of steps the page has, which only appends. Beyond that the page
    // would have a gap.
    ASSERT_LE(size_t(ev.From), page.size());
    // Everything from From on is cut before the event's steps are added, so a step rewritten in
    // the middle replaces the old one and does not appear twice.
    page.resize(size_t(ev.From));
    page.insert(page.end(), ev.run.steps.begin(), ev.run.steps.end());
    EXPECT_EQ(jsonform::toJSON(page), jsonform::toJSON(a->Get("r1")->steps));
  }
  // Written again with the same text: nothing after the plan changed.
  a->Update("r1", {{"sessionUpdate", "plan"}, {"entries", {{{"content", "Cut"}}}}});
  a->Emit("r1");
  RunEvent ev;
  ASSERT_TRUE(queue->Next(ev, 2s));
  // The run has six steps, 0 to 5, and the event starts just past them.
  EXPECT_EQ(ev.From, 6);
  EXPECT_TRUE(ev.run.steps.empty());
  end();
}

TEST_F(Area, UpdatesBecomeSteps) {
  // Makes "edit" a tool of the editor. The agent's reports of such calls are not to become steps,
  // so "e1" below leaves none.
  a->Slots.EditorTool = [](std::string_view t) { return t == "edit"; };
  put({.id = "r1", .thread = "r1"});
  // Seven updates are to leave two steps, the plan and the search. The usage report and the value
  // that is no object must neither add a step nor throw.
  const json updates[] = {
      {{"sessionUpdate", "plan"},
       {"entries",
        {{{"content", "Read"}, {"status", "completed"}},
         {{"content", "Cut"}, {"status", "in_progress"}},
         {{"content", "Check"}, {"status", "pending"}}}}},
      {{"sessionUpdate", "tool_call"}, {"toolCallId", "e1"}, {"title", "edit"}},
      {{"sessionUpdate", "tool_call_update"}, {"toolCallId", "e1"}, {"status", "completed"}},
      {{"sessionUpdate", "tool_call"}, {"toolCallId", "t1"}, {"title", "Search"}},
      {{"sessionUpdate", "tool_call_update"},
       {"toolCallId", "t1"},
       {"status", "failed"},
       {"title", "Search the web"}},
      {{"sessionUpdate", "usage_update"}},
      "not an object",
  };
  for (const json& u : updates) a->Update("r1", u);
  // Held to the end of the test, because r refers to a run inside the store.
  std::lock_guard lock(a->Mu);
  const runs::Run& r = *a->Find("r1");
  ASSERT_EQ(r.steps.size(), 2u);
  // A plan becomes one text with a line for each entry, marked by its status: ✓ for completed, ✱
  // for in progress and ○ for pending.
  EXPECT_EQ(r.steps[0].text, "✓ Read\n✱ Cut\n○ Check\n");
  EXPECT_EQ(r.steps[1].text, "Search the web");
  EXPECT_EQ(r.steps[1].status, "failed");
  EXPECT_EQ(r.steps[1].id, "t1");
}

TEST_F(Area, StepWritersAndToolCallAccounting) {
  put({.id = "r1", .thread = "r1"});
  a->Need("r1", "speech", "No speech recognition here", "en");
  a->Need("r1", "speech", "Again", "en");
  a->Need("r1", "python", "No Python", "");
  a->Need("", "speech", "No run", "");
  a->StepFailed("r1", "run", "the job", "it broke");
  // Two steps come from Need and one from StepFailed. The second "speech" is a repeat, so the
  // first text stays, and a need without a run is dropped.
  EXPECT_EQ(a->Steps("r1"), 3);
  EXPECT_EQ(a->Steps("nope"), 0);
  {
    std::lock_guard lock(a->Mu);
    const runs::Run& r = *a->Find("r1");
    EXPECT_EQ(r.steps[0].text, "No speech recognition here");
    EXPECT_EQ(r.steps[2].status, "failed");
    EXPECT_EQ(r.steps[2].note, "it broke");
  }
  // The working rules come again at every 15th call, a keep, and an edit
  // that names the proposal.
  std::vector<int> due;
  for (int i = 1; i <= 30; ++i)
    if (a->RuleDue("r1", "inspect", "{}")) due.push_back(i);
  EXPECT_EQ(due, (std::vector<int>{15, 30}));
  // None of the calls after the thirtieth can reach a multiple of 15 here, so these answers come
  // from the tool and its arguments and not from the count. The edit that holds only ops is the
  // counter-check.
  EXPECT_TRUE(a->RuleDue("r1", "keep", ""));
  EXPECT_TRUE(a->RuleDue("r1", "edit", R"({"name":"Tighter"})"));
  EXPECT_FALSE(a->RuleDue("r1", "edit", R"({"ops":[]})"));
  EXPECT_FALSE(a->RuleDue("", "keep", ""));

  // A tool call in flight is a sign of life: the prompting turn does not
  // stall, even long after its last update.
  a->Waits.stall = 1ms;
  {
    std::lock_guard lock(a->Mu);
    // No agent runs here, so the phase is set by hand to put the turn where silence counts.
    a->TurnOf("r1").phase = "prompting";
  }
  // Calling returns the function that ends the call. While the call is open, 5 ms of silence do
  // not count, although the limit is 1 ms. The second sleep puts the same silence after the end of
  // the call, and now it does.
  auto done = a->Calling("r1");
  std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(a->stalls("r1"));
  done();
  std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(a->stalls("r1"));
}

TEST_F(Area, VariantsAndBriefings) {
  runs::Run first{
      .id = "r1", .thread = "r1", .timeline = tl, .prompt = "Tighten it", .status = "done"};
  first.steps = {{.kind = "text", .text = std::string(9000, 'x')}};
  first.variants = {{"a", "p1"}, {"b", "p2"}, {"c", "p3"}};
  put(first);
  put({.id = "r2", .thread = "r1", .timeline = tl, .prompt = "More"});
  EXPECT_EQ(a->Outcomes("r2"), "") << "no earlier proposal";
  EXPECT_EQ(a->Variant("r1", "b"), "p2");
  EXPECT_EQ(a->VariantOf("r1", "p3"), "c");
  auto gone = a->DropVariants("r1", "p2");
  // The dropped proposals are sorted before the comparison, so that the test does not depend on
  // the order in which they are returned.
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(gone, (std::vector<std::string>{"p1", "p3"}));
  EXPECT_EQ(*a->Variants("r1"), (std::map<std::string, std::string>{{"b", "p2"}}));

  auto e = p->Eng.load();
  auto made = e->Begin(tl, "Tighter", "agent", "r1", {}, false, "testagent");
  ASSERT_TRUE(made);
  // Discarded by "you", which the text for the agent words as "the artist".
  ASSERT_TRUE(e->Discard(made->id, "you"));
  a->SetProposal("r1", made->id);
  // The proposal belongs to r1 and the question is asked for r2, so the outcome has to come from
  // the earlier run of the thread. The revision is read from the engine, which keeps the test free
  // of a fixed number.
  EXPECT_EQ(a->Outcomes("r2"),
            "Your proposal “Tighter”: the artist discarded it; none of it is on the timeline.\n"
            "The timeline is at revision " +
                std::to_string(e->Rev(tl)) + "; read it again before you rely on what you saw.");

  // Long answers are cut at 1500 bytes, and the whole to its last 8000.
  for (int i = 3; i <= 9; ++i) {
    // Seven earlier turns of 2000 bytes, each cut to 1500, still make more than 10500 bytes, so
    // the whole passes 8000 and loses its beginning.
    runs::Run o{.id = "r" + std::to_string(i), .thread = "t", .prompt = "Ask", .status = "done"};
    o.steps = {{.kind = "text", .text = std::string(2000, 'y')}};
    put(o);
  }
  put({.id = "r10", .thread = "t", .prompt = "Last"});
  const std::string t = a->Transcript("r10");
  EXPECT_TRUE(t.starts_with("…")) << t.substr(0, 80);
  // The mark for the part cut off comes on top of the 8000 bytes, so its own length is allowed
  // for.
  EXPECT_LE(t.size(), 8000u + std::string("…").size());
  // The text ends with the answer of r9: the run that asks for the transcript is not part of it.
  // The mark after the 1500 bytes shows the cut in that single answer.
  EXPECT_TRUE(t.ends_with("You answered: " + std::string(1500, 'y') + "…\n"));
}

}  // namespace
}  // namespace tulvo::runs
