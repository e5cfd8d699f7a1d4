/*
 * Runs the host ops against real project folders on a test host, through runOp, so argument checks
 * and the runner table are covered along with the runners. Most tests open projects under short
 * ids such as "pa", call an op, and compare the answer or the exact error text. Running work is
 * faked with counters, and agent runs are put straight into a project's store, so no render or
 * agent is started. The error texts are part of what is checked: changing a message in the runners
 * means changing it here.
 */
#include "internal/server/oprun/host_ops.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/host/status.h"
#include "internal/server/host/working_fixture_test.h"
#include "internal/server/oprun/run.h"
#include "internal/server/oprun/runners.h"

namespace tulvo::oprun {
namespace {

using nlohmann::json;
using server::testing::work;

// Repeats the runners' text instead of sharing it, so a change of wording there fails here.
const std::string ownProject = "an agent works only in its own project";

// Real projects in temp folders on a real host, the ops run as the op
// route runs them.
struct HostOps : server::testing::HostFixture {
  void SetUp() override {
    server::testing::withSetWork(h);
    HostFixture::SetUp();
    StartUp();
  }
  // The arguments are turned into text so that they pass through the same parsing as a real call.
  // The default By "api" does not count as an agent.
  errs::Result<server::OpOut> run(const server::Server& s, const std::string& op, const json& args,
                                  server::ToolCtx ctx = {.By = "api"}) {
    return runOp(s, op, args.dump(), false, std::move(ctx));
  }
  // Calls from outside any project, so an op that needs one must be given it by name.
  errs::Result<server::OpOut> run(const std::string& op, const json& args) {
    return run(h.Reg.None->View, op, args);
  }
  // A call that was meant to fail but did not shows its result in the failed comparison.
  std::string error(const errs::Result<server::OpOut>& r) {
    return r ? "no error: " + r->Result.dump() : r.error().message();
  }
};

// The runner table and the host op check are separate lists of the same names; an op added to one
// but not the other fails here. A project op and an unknown name are both no host op.
TEST_F(HostOps, TheTableHoldsEveryHostOp) {
  const auto& table = server::OpRunners();
  for (const char* op : {"project.list", "project.open", "project.close", "agent.ask", "agent.runs",
                         "agent.cancel", "agent.answer", "host.status", "host.restart"}) {
    EXPECT_TRUE(table.contains(op)) << op;
    EXPECT_TRUE(server::hostOp(op)) << op;
  }
  EXPECT_FALSE(server::hostOp("timeline.new"));
  EXPECT_FALSE(server::hostOp("no.such"));
}

// Only the put-off path runs here: a restart now would end the test.
TEST_F(HostOps, RestartWaitsForTheWorkAndRefusesAgents) {
  auto p = open("busy", "pb", "Busy");
  ASSERT_TRUE(p);
  // A single render is enough to put the restart off.
  work(*p).counts.renders = 1;
  // Leaving out "when" has to act just like "idle".
  for (const json& args : {json::object(), json{{"when", "idle"}}}) {
    auto r = run("host.restart", args);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->Result, json::parse(R"({"doing":"restart","when":"idle",
        "waiting_for":{"turns":0,"renders":1,"imports":0,"scripts":0}})"));
  }
  EXPECT_EQ(server::Status(h).waiting_to, "restart");
  // An unknown value is refused with a message that names the argument.
  EXPECT_NE(error(run("host.restart", {{"when", "later"}})).find("when"), std::string::npos);
  // A run id or the script mark is refused even for a restart that would only wait.
  for (const auto& ctx : std::vector<server::ToolCtx>{{.Run = "r1-1"}, {.By = "script"}})
    EXPECT_EQ(error(run(p->View, "host.restart", {{"when", "idle"}}, ctx)), ownProject);
  // The pending restart is kept outside the fixture's host, so it is cleared here or later tests
  // would find it. Its lock is needed for the change.
  std::lock_guard lock(server::hostLife().mu);
  server::hostLife().pending.clear();
}

// Agents and scripts are kept to their own project before any argument is
// read; what only reads answers them.
TEST_F(HostOps, AgentCallsAreRefusedWhatReachesOtherProjects) {
  auto p = open("mine", "pm", "Mine");
  ASSERT_TRUE(p);
  // Each entry sets a single mark, to show that any one of them alone makes an agent call.
  const std::vector<server::ToolCtx> agents{
      {.Run = "r1-1"}, {.Token = "t0k"}, {.By = "agent"}, {.By = "script"}};
  for (const auto& ctx : agents) {
    for (const char* op :
         {"project.open", "project.close", "agent.ask", "agent.cancel", "agent.answer"}) {
      SCOPED_TRACE(std::string(op) + " by " + ctx.By + ctx.Run + ctx.Token);
      json args = {{"path", tmp / "mine"}, {"prompt", "hi"}, {"run", "r1-1"}};
      // An op refuses arguments it does not take, so those are removed first; otherwise the error
      // could be about them and not the caller. erase returns the next position, which is why the
      // loop head has no step of its own.
      for (auto it = args.begin(); it != args.end();)
        it = registry::ByName(op)->Takes(it.key()) ? std::next(it) : args.erase(it);
      EXPECT_EQ(error(run(p->View, op, args, ctx)), ownProject);
    }
    // What only reads stays open to the same callers.
    EXPECT_TRUE(run(p->View, "project.list", json::object(), ctx));
    EXPECT_TRUE(run(p->View, "agent.runs", json::object(), ctx));
    EXPECT_TRUE(run(p->View, "host.status", json::object(), ctx));
  }
  // The loop tried to close this project as each kind of caller, and it has to be still there.
  EXPECT_NE(server::ByID(h, "pm"), nullptr) << "the refused close left the project open";
}

TEST_F(HostOps, OpenAnswersTheProjectsSummaryOnceOrAgain) {
  server::testing::writeProject(tmp / "trailer", server::testing::recordOf("pt", "Trailer"));
  auto first = run("project.open", {{"path", tmp / "trailer"}});
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->Result["id"], "pt");
  EXPECT_EQ(first->Result["name"], "Trailer");
  EXPECT_EQ(first->Result["state"], "idle");
  EXPECT_EQ(first->Result["runs"], json::array());
  // The path of the project file stands for its folder. Opening it again gives the same answer and
  // adds no second project, as the count of 1 shows.
  auto again = run("project.open", {{"path", tmp / "trailer/project.tulvo"}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Result, first->Result);
  EXPECT_EQ(server::ListProjects(h).size(), 1u);

  // A relative path is refused on its form alone, with a different error from a full path that
  // leads to no project.
  EXPECT_EQ(error(run("project.open", {{"path", "trailer"}})),
            "name the project's folder by its full path");
  EXPECT_EQ(error(run("project.open", {{"path", tmp / "none"}})),
            "there is no project in " + tmp / "none");
}

TEST_F(HostOps, OpenOfAHeldFolderNeedsForce) {
  // The hook reports every folder as held by another machine, so only force can get past it.
  h.Near.HeldBy = [](const std::string&) {
    return std::optional<server::LockRecord>(
        server::LockRecord{"other-machine", std::chrono::system_clock::now()});
  };
  server::testing::writeProject(tmp / "held", server::testing::recordOf("ph", "Held"));
  auto refused = run("project.open", {{"path", tmp / "held"}});
  ASSERT_FALSE(refused);
  // The kind, not just the text, tells a caller that the folder is held and force may help.
  EXPECT_EQ(refused.error().kind(), errs::Kind::held) << refused.error().message();
  auto forced = run("project.open", {{"path", tmp / "held"}, {"force", true}});
  ASSERT_TRUE(forced) << forced.error().message();
  EXPECT_EQ(forced->Result["id"], "ph");
}

TEST_F(HostOps, CloseRefusesABusyProjectUnlessStopped) {
  auto p = open("busy", "pb", "Busy");
  ASSERT_TRUE(p);
  // The idle turn counter is still written out, so the message always shows all three counts.
  work(*p).counts = {.turns = 0, .renders = 2, .imports = 1};
  EXPECT_EQ(error(run("project.close", {{"project", "busy"}})),
            "Busy is still working (0 turns, 2 renders, 1 imports): close it with stop=true to "
            "stop that work");
  // The refused close must not have stopped any work, and the project stays open.
  EXPECT_EQ(work(*p).stops, 0);
  EXPECT_NE(server::ByID(h, "pb"), nullptr);

  auto closed = run("project.close", {{"project", "pb"}, {"stop", true}});
  ASSERT_TRUE(closed) << closed.error().message();
  EXPECT_EQ(closed->Result, json({{"closed", "pb"}}));
  // p keeps the project's record alive, so its counter can be read after the close: the work was
  // stopped exactly once.
  EXPECT_EQ(work(*p).stops, 1);
  EXPECT_EQ(server::ByID(h, "pb"), nullptr);
}

// Which project a call means: the one it names (by id, a name only one
// project has, or its folder), else the caller's own.
TEST_F(HostOps, CloseTakesTheNamedProjectOrTheCallersOwn) {
  // Two projects share a name, which makes the name useless as a key, while their ids and folders
  // still tell them apart.
  auto a = open("a", "pa", "Twin");
  auto b = open("b", "pb", "Twin");
  auto c = open("c", "pc", "Solo");
  ASSERT_TRUE(a && b && c);
  // A name that fits two projects is answered as if none were open, so neither twin is closed by
  // chance.
  EXPECT_EQ(error(run("project.close", {{"project", "twin"}})),
            R"(no open project is "twin": project.list lists them)");
  EXPECT_EQ(error(run("project.close", json::object())), "no project is open: name one");

  struct Case {
    json args;
    std::string closes;
  };
  // One row each for a name in other letter case, a folder and an id. Every row closes its
  // project, so the rows cannot share one.
  const std::vector<Case> cases{
      {{{"project", "SOLO"}}, "pc"}, {{{"project", tmp / "b"}}, "pb"}, {{{"project", "pa"}}, "pa"}};
  for (const auto& k : cases) {
    auto r = run("project.close", k.args);
    ASSERT_TRUE(r) << error(r);
    EXPECT_EQ(r->Result["closed"], k.closes);
  }
  auto own = open("d", "pd", "Own");
  ASSERT_TRUE(own);
  // No project is named, and the call comes from the view of "pd", so that is the one to close.
  auto r = run(own->View, "project.close", json::object());
  ASSERT_TRUE(r) << error(r);
  EXPECT_EQ(r->Result["closed"], "pd");
}

TEST_F(HostOps, ListAndStatusSummariseEveryOpenProject) {
  auto a = open("a", "pa", "Alpha");
  auto b = open("b", "pb", "Bravo");
  ASSERT_TRUE(a && b);
  // A single import is enough to turn the state from idle to working.
  work(*b).counts.imports = 1;
  auto list = run("project.list", json::object());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Result["open"].size(), 2u);
  EXPECT_EQ(list->Result["open"][0]["id"], "pa");
  EXPECT_EQ(list->Result["open"][1]["state"], "working");

  auto status = run(a->View, "host.status", json::object());
  ASSERT_TRUE(status);
  // Status is asked from Alpha but describes the whole host: its list equals project.list, and its
  // import count includes Bravo's.
  EXPECT_EQ(status->Result["open"], list->Result["open"]);
  EXPECT_EQ(status->Result["working"]["imports"], 1);
  EXPECT_EQ(status->Result["url"], "http://127.0.0.1:8790");
}

// No run exists yet: each agent op says so plainly, after the project it
// names is checked; a start needs an agent that can be set up.
TEST_F(HostOps, AgentOpsFindNoRun) {
  auto p = open("trailer", "pt", "Trailer");
  ASSERT_TRUE(p);
  // Listing filters by the project's name, so an unknown one gives an empty list, not an error as
  // it does for the ops that act on a run.
  auto runs = run("agent.runs", {{"state", "waiting"}, {"project", "nowhere"}});
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->Result, json({{"runs", json::array()}}));

  // With no project named, the search goes over the open projects and the error points to
  // agent.runs.
  EXPECT_EQ(error(run("agent.cancel", {{"run", "r3-1"}})),
            R"(no open project has a run "r3-1": agent.runs lists them)");
  EXPECT_EQ(error(run("agent.answer", {{"run", "r3-1"}, {"option", "allow_once"}})),
            R"(no open project has a run "r3-1": agent.runs lists them)");
  // With a project named, the error speaks of that project alone.
  EXPECT_EQ(error(run("agent.cancel", {{"run", "r3-1"}, {"project", "Trailer"}})),
            R"(no run "r3-1" in Trailer)");
  EXPECT_EQ(error(run("agent.answer", {{"run", "r3-1"}, {"project", "nowhere"}})),
            R"(no open project is "nowhere": project.list lists them)");

  // The project is settled before anything else, so this call fails without reaching the agent.
  // The next one gets through to the start and fails there.
  EXPECT_EQ(error(run("agent.ask", {{"prompt", "Tighten it"}})), "no project is open: name one");
  EXPECT_EQ(error(run("agent.ask", {{"prompt", "Tighten it"}, {"project", "Trailer"}})),
            "the built-in agent is not set up");
}

// Puts the run into the store as it is, under the lock that guards the store, without starting
// anything. Its status and steps are whatever the test gives.
void addRun(server::Proj& p, runs::Run r) {
  runs::Agents& area = runs::AgentsOf(p.View);
  std::lock_guard lock(area.Mu);
  area.store.Runs.push_back(std::move(r));
}

// A row is the run without its steps and pictures, with its project, the
// title of its thread's first prompt and the id of its last waiting step.
TEST_F(HostOps, RunsAreListedAsRowsAndStoppedByTheirId) {
  auto a = open("a", "pa", "Alpha");
  auto b = open("b", "pb", "Bravo");
  ASSERT_TRUE(a && b);
  // The first line has 61 letters, over the title's limit, and a second line follows that the
  // title must leave out.
  addRun(*a, {.id = "r1-1",
              .thread = "r1-1",
              .prompt = std::string(61, 'x') + "\nand more",
              .status = "done",
              .steps = {{.kind = "text", .text = "Cut."}},
              .images = {"aGk="}});
  // Belongs to the thread of r1-1. Two questions are waiting and a finished tool step comes after
  // them, so the last waiting step is not the last step.
  addRun(*a, {.id = "r1-2",
              .thread = "r1-1",
              .prompt = "Again",
              .status = "running",
              .steps = {{.kind = "ask", .status = "waiting", .id = "a1"},
                        {.kind = "ask", .status = "waiting", .id = "a2"},
                        {.kind = "tool", .status = "completed", .id = "t1"}}});
  // Has no thread, so its own prompt is the title, and a waiting question counts just as a waiting
  // ask does.
  addRun(*b, {.id = "r2-1",
              .prompt = "Solo",
              .status = "paused",
              .steps = {{.kind = "question", .status = "waiting", .id = "q1"}}});

  auto all = run("agent.runs", json::object());
  ASSERT_TRUE(all) << error(all);
  const json& rows = all->Result["runs"];
  ASSERT_EQ(rows.size(), 3u) << rows;
  // The title is cut to 60 code points: 59 letters and the ellipsis.
  const std::string title = std::string(59, 'x') + "…";
  EXPECT_EQ(rows[0]["project"], "pa");
  EXPECT_EQ(rows[0]["project_name"], "Alpha");
  EXPECT_EQ(rows[0]["title"], title);
  EXPECT_FALSE(rows[0].contains("waiting"));
  // The steps key stays in the row as null, while the images key is gone altogether.
  EXPECT_TRUE(rows[0]["steps"].is_null());
  EXPECT_FALSE(rows[0].contains("images"));
  EXPECT_EQ(rows[1]["title"], title) << "the thread's first prompt titles every run of it";
  // Of a1 and a2 the later one is named, and the completed t1 is passed over.
  EXPECT_EQ(rows[1]["waiting"], "a2");
  EXPECT_EQ(rows[2]["project_name"], "Bravo");
  EXPECT_EQ(rows[2]["title"], "Solo");
  EXPECT_EQ(rows[2]["waiting"], "q1");

  struct Case {
    json args;
    std::vector<std::string> ids;
  };
  // The state "waiting" goes by the waiting steps, not the status: it finds a running and a paused
  // run. r1-2 therefore turns up under both "waiting" and "running". The project filter takes a
  // name in any letter case, or an id.
  const std::vector<Case> cases{
      {{{"state", "waiting"}}, {"r1-2", "r2-1"}},
      {{{"state", "running"}}, {"r1-2"}},
      {{{"state", "done"}, {"project", "alpha"}}, {"r1-1"}},
      {{{"project", "pb"}}, {"r2-1"}},
  };
  for (const auto& c : cases) {
    auto r = run("agent.runs", c.args);
    ASSERT_TRUE(r) << error(r);
    std::vector<std::string> ids;
    for (const json& row : r->Result["runs"]) ids.push_back(row["id"]);
    // Prints the row's arguments on a failure to tell which filter went wrong.
    EXPECT_EQ(ids, c.ids) << c.args;
  }

  // A run that already ended is still answered as stopped.
  auto stopped = run("agent.cancel", {{"run", "r1-1"}});
  ASSERT_TRUE(stopped) << error(stopped);
  EXPECT_EQ(stopped->Result, json({{"stopped", "r1-1"}}));
  // The run exists, but in Bravo. Naming Alpha limits the search to it, so nothing is stopped.
  EXPECT_EQ(error(run("agent.cancel", {{"run", "r2-1"}, {"project", "Alpha"}})),
            R"(no run "r2-1" in Alpha)");
}

}  // namespace
}  // namespace tulvo::oprun
