/*
 * Tests running ops by name, mostly by posting to the op route and reading the envelope that comes
 * back, in one test by calling runOp directly. A test that needs a service op registers it, enters
 * a runner that keeps the call it was handed, and then checks both the answer and that call. The
 * process-wide tables are put right after each test, since a runner points at an object of the
 * test that entered it. Requests come either as the page or API caller or, through asScript, with
 * a script's token, and much of what is tested is how the two are treated differently.
 */
#include "internal/server/oprun/run.h"

#include <gtest/gtest.h>

#include "internal/engine/registry/schema.h"
#include "internal/engine/registry/validate.h"
#include "internal/server/http/reply.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/projects/artist_fixture_test.h"
#include "internal/server/projects/asking.h"

namespace tulvo::oprun {
namespace {

using testing::insertArgs;
using testing::json;
using testing::kTestTag;

// A service-run op as packages and plug-ins add them, with one number n.
void addCall(const std::string& name, const std::string& permission, bool asks = false) {
  auto op = registry::call(name, "a test op", permission,
                           {registry::MakeParam("n", "number", "a number")});
  op.Plugin = kTestTag;
  if (asks) op.asks();
  // A failed ASSERT in a helper returns from the helper only; the calling test goes on.
  ASSERT_TRUE(registry::Register(op));
}

// A runner that keeps the call it was given.
struct Seen {
  std::optional<server::OpCall> call;
  server::OpRunner runner() {
    // The lambda keeps a pointer to this Seen, so it may be called only while the Seen lives,
    // which is until the test body ends.
    return [this](server::OpCall& c) -> errs::Result<server::OpOut> {
      call = c;
      return server::OpOut{.Result = json{{"n", c.Num("n", 0)}}, .Note = "ran"};
    };
  }
};

// Remembers the names a test enters in the two process-wide tables, so that TearDown can erase
// them before the next test runs.
struct RunOps : testing::Landing {
  void TearDown() override {
    for (auto& name : runners) server::OpRunners().erase(name);
    for (auto& name : checks) server::OpBeforeAsking().erase(name);
    Landing::TearDown();
  }
  void runWith(const std::string& op, server::OpRunner r) {
    // Replaces a runner already under the name. TearDown then erases the name and does not bring
    // the earlier runner back.
    server::OpRunners()[op] = std::move(r);
    runners.push_back(op);
  }
  std::vector<std::string> runners, checks;
};

TEST_F(RunOps, AnEditOpLandsLiveAndAnswersTheEnvelopeOfItsResult) {
  int status = 0;
  json env = post("/api/ops/timeline.insert", insertArgs(0, 25).dump(), &status);
  ASSERT_EQ(status, 200);
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["revision"], 1);
  EXPECT_EQ(env["result"]["length"], 25);
  EXPECT_EQ(env["changed"]["summary"], env["result"]["changed"]["summary"]);
  EXPECT_EQ(rev(), 1);
  // The envelope's own keys are sorted; the edit's result keeps its
  // record's order.
  auto body =
      server::testing::Send(srv->Port(), server::http::verb::post, "/api/ops/timeline.insert",
                            {{"Authorization", "Bearer tok"}}, insertArgs(25, 5).dump())
          .body();
  // ordered_json keeps the keys as they were sent; plain json would sort them and hide the order
  // being tested.
  auto ordered = nlohmann::ordered_json::parse(body);
  std::vector<std::string> top, inner;
  for (auto& [k, v] : ordered.items()) top.push_back(k);
  for (auto& [k, v] : ordered["result"].items()) inner.push_back(k);
  EXPECT_EQ(top, (std::vector<std::string>{"changed", "result", "revision", "status"}));
  EXPECT_EQ(inner, (std::vector<std::string>{"status", "revision", "length", "changed", "checks"}));
  // Neither request named an author, so the history shows the edits as made by api.
  auto steps = e->History(tl, 0);
  ASSERT_TRUE(steps);
  EXPECT_EQ(jsonform::toJSON(*steps).find("\"by\":\"api\"") != std::string::npos, true);
  std::string audit = server::testing::slurp(tmp / "demo/log/audit.jsonl");
  EXPECT_NE(audit.find("\"tool\":\"edit\""), std::string::npos) << audit;

  // A dry run through the op route lands nothing and shows the commands.
  json args = insertArgs(0, 10);
  args["dry_run"] = true;
  env = post("/api/ops/timeline.insert", args.dump());
  EXPECT_EQ(env["result"]["dry_run"], true);
  EXPECT_EQ(env["result"]["commands"].size(), 1u);
  // Still 2, one for each of the two real inserts; the dry run added nothing.
  EXPECT_EQ(rev(), 2);
}

TEST_F(RunOps, AGradeOpChangesTheClipsGradeAndTheChangeReachesTheEventStream) {
  ASSERT_EQ(post("/api/ops/timeline.insert", insertArgs(0, 25).dump())["status"], "ok");
  std::string clip = e->Get(tl)->timeline->clips[0].id;
  // Subscribed after the insert, so the first event awaited is the grade's, at revision 2, and not
  // the insert's at revision 1.
  auto sub = e->Subscribe();
  json env = post("/api/ops/grade.primary",
                  json{{"clip", clip}, {"exposure", 0.5}, {"temp", -0.2}}.dump());
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["revision"], 2);
  const engine::Clip& graded = e->Get(tl)->timeline->clips[0];
  ASSERT_TRUE(graded.grade);
  EXPECT_EQ((*graded.grade).exposure, 0.5);
  EXPECT_EQ((*graded.grade).temp, -0.2);
  // Waits at most five seconds, so a missing event fails the test and does not hang it.
  auto ev = sub.queue->NextFor(std::chrono::milliseconds(5000));
  ASSERT_TRUE(ev);
  std::string said = jsonform::toJSON(*ev);
  EXPECT_NE(said.find("\"type\":\"timeline\""), std::string::npos) << said;
  EXPECT_NE(said.find("\"rev\":2"), std::string::npos) << said;
  sub.end();
}

TEST_F(RunOps, ErrorsAnswer200WithTheEnvelope) {
  addCall("test.bare", "read");
  registry::Args none;
  // The expected texts come from the validator and the registry themselves, so the cases test that
  // the route passes them on unchanged, and a new wording needs no change here.
  const std::string needs = registry::ByName("timeline.insert")->Validate(none)->Msg;
  auto unknown = registry::UnknownOp("timeline.insrt", {"src"});
  struct Case {
    // An empty error or hint means the case does not check that text.
    std::string op, body, error, hint;
  } cases[] = {
      {"timeline.insert", "", needs, ""},
      {"timeline.insert", "null", needs, ""},
      {"timeline.insert", "[1, 2]", "bad fields: the arguments are not a JSON object", ""},
      {"timeline.insrt", R"({"src": "s1"})", unknown.Msg, unknown.Hint},
      {"test.bare", "{}", "test.bare has nothing to run it here", ""},
      {"timeline.insert", R"({"src": "s1", "len": 5, "at": 0, "lenght": 3})",
       "timeline.insert has no field \"lenght\"", ""},
      {"timeline.insert", R"({"src": "s9", "len": 5, "at": 0, "a": "-"})", "", ""},
  };
  // An empty body and null both count as no arguments and fail like an empty set of them, while an
  // array gets a message of its own. Whatever the cause, the status stays 200, the revision is 0
  // and there is no result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op + " " + c.body);
    int status = 0;
    json env = post("/api/ops/" + c.op, c.body, &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(env["status"], "error");
    if (!c.error.empty()) {
      EXPECT_EQ(env["error"], c.error);
    }
    if (!c.hint.empty()) {
      EXPECT_EQ(env["hint"], c.hint);
    }
    EXPECT_EQ(env["revision"], 0);
    EXPECT_FALSE(env.contains("result"));
  }
  // A validation error names the op and the field and hints at the fields.
  json env = post("/api/ops/timeline.insert", R"({"src": "s1", "len": 5, "at": 0, "lenght": 3})");
  // The misspelt lenght is answered with a hint that names the real field len.
  EXPECT_NE(env["hint"].get<std::string>().find("len"), std::string::npos);
  EXPECT_EQ(rev(), 0);
}

TEST_F(RunOps, AServiceOpGetsItsCallWithoutTheControlKeys) {
  addCall("test.measure", "read");
  Seen seen;
  runWith("test.measure", seen.runner());
  json env =
      post("/api/ops/test.measure",
           R"({"n": 3, "timeline": "t-other", "proposal": "p9", "dry_run": true, "by": "me"})");
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"], (json{{"n", 3.0}}));
  EXPECT_EQ(env["note"], "ran");
  ASSERT_TRUE(seen.call);
  // timeline, proposal and by leave the arguments and arrive in the call's own fields. dry_run is
  // taken out too, and the runner is still called.
  EXPECT_EQ(seen.call->Tl, "t-other");
  EXPECT_EQ(seen.call->Ctx.Draft, "p9");
  EXPECT_EQ(seen.call->Ctx.By, "me");
  // The raw text and the parsed arguments agree: of the five keys sent, only n is left in both.
  EXPECT_EQ(json::parse(seen.call->Raw), (json{{"n", 3}}));
  EXPECT_EQ(seen.call->Args.size(), 1u);

  // Without a timeline the project's current one is the context's.
  seen.call.reset();
  post("/api/ops/test.measure", "{}");
  ASSERT_TRUE(seen.call);
  EXPECT_EQ(seen.call->Tl, tl);
  EXPECT_EQ(seen.call->Ctx.By, "api");
}

TEST_F(RunOps, ABodyThatIsNotOneJSONValueRunsNothing) {
  addCall("test.measure", "read");
  Seen seen;
  runWith("test.measure", seen.runner());
  // Two bodies are cut short and two go on after a complete value. Reading only the first value of
  // the third would run the op with n = 1. Broken JSON answers 400, unlike wrong arguments, which
  // answer 200 with an error envelope.
  for (const char* body : {"{not json", R"({"project":"p1")", R"({"n": 1} {"n": 2})", "{} x"}) {
    int status = 0;
    json answer = post("/api/ops/test.measure", body, &status);
    EXPECT_EQ(status, 400) << body;
    EXPECT_FALSE(answer.value("error", "").empty()) << body << ": " << answer.dump();
  }
  EXPECT_FALSE(seen.call) << "the op never ran";
  // White space around the single value is no second value, so this body runs.
  EXPECT_EQ(post("/api/ops/test.measure", " {\"n\": 2}\n")["status"], "ok");
  EXPECT_TRUE(seen.call);
}

TEST_F(RunOps, AProjectArgumentMovesThePagesCallButNotAScripts) {
  auto other = openWithSource("other", "p2", "Other");
  ASSERT_TRUE(other);
  // The second project's engine is held to see where an edit lands: its revision must move while
  // p1's stays at 0.
  auto oe = other->Eng.load();
  std::string otl = other->View.CurrentTimeline();
  json args = insertArgs(0, 20);
  args["project"] = "p2";
  json env = post("/api/p/p1/ops/timeline.insert", args.dump());
  ASSERT_EQ(env["status"], "ok") << env.dump();
  // The address names p1 but the argument names p2, and the argument decides.
  EXPECT_EQ(oe->Get(otl)->rev, 1);
  EXPECT_EQ(rev(), 0);

  args["project"] = "nowhere";
  env = post("/api/p/p1/ops/timeline.insert", args.dump());
  EXPECT_EQ(env["error"], "no open project is \"nowhere\": project.list lists them");

  // Naming its own project is no move.
  args["project"] = "p1";
  EXPECT_EQ(post("/api/p/p1/ops/timeline.insert", args.dump())["status"], "ok");
  EXPECT_EQ(rev(), 1);

  args["project"] = "p2";
  auto res = asScript(*p, "/api/ops/timeline.insert", args.dump());
  EXPECT_EQ(json::parse(res.body())["error"], "an agent works only in its own project");
  // Still 1 from the page's insert: the script's call was refused before anything landed in the
  // other project.
  EXPECT_EQ(oe->Get(otl)->rev, 1);
}

// A script's token, not whether it has a draft, keeps it in a proposal and
// in its own project.
TEST_F(RunOps, AScriptWithoutADraftEditsIntoAProposalAsScript) {
  json args = insertArgs(0, 20);
  // A script cannot choose its author: the proposal below is made by script although the arguments
  // say you.
  args["by"] = "you";
  auto res = asScript(*p, "/api/ops/timeline.insert", args.dump());
  ASSERT_EQ(res.result_int(), 200);
  json env = json::parse(res.body());
  ASSERT_EQ(env["status"], "ok") << env.dump();
  ASSERT_TRUE(env["result"]["proposal"].is_object()) << env.dump();
  EXPECT_EQ(env["result"]["proposal"]["batches"], 1);
  // The edit went into the proposal, so the live timeline has not moved.
  EXPECT_EQ(rev(), 0);
  auto made = e->Proposal(env["result"]["proposal"]["id"].get<std::string>());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->by, "script");
}

TEST_F(RunOps, AScriptIsRefusedWhatReachesBeyondItsProposal) {
  // Registered only when the registry does not hold it yet, so the test works with or without the
  // built-in op.
  if (!registry::ByName("deliver.render")) addCall("deliver.render", "outside");
  addCall("test.outside", "outside");
  addCall("test.asking", "outside", true);
  addCall("test.checked", "outside", true);
  Seen seen;
  runWith("test.outside", seen.runner());
  runWith("test.asking", seen.runner());
  runWith("test.checked", seen.runner());
  // A check that runs before the artist is asked. It refuses with its raw arguments and the
  // caller's name in the message, so the test can read what it was handed.
  server::OpBeforeAsking()["test.checked"] = [](const server::Server&, const server::ToolCtx& ctx,
                                                std::string_view raw) -> errs::Status {
    return errs::Hinted(errs::Error("not now: " + std::string(raw) + " by " + ctx.By), "wait");
  };
  checks.push_back("test.checked");

  // The refusal names a tool here because one stands in for this op; test.outside below has none
  // and gets the general wording.
  auto render = asScript(*p, "/api/ops/deliver.render", "{}");
  EXPECT_EQ(render.result_int(), 403);
  EXPECT_EQ(json::parse(render.body())["error"],
            "deliver.render reaches beyond the proposal: use the deliver what=render tool instead "
            "of a script");
  auto outside = asScript(*p, "/api/ops/test.outside", "{}");
  EXPECT_EQ(outside.result_int(), 403);
  EXPECT_EQ(json::parse(outside.body())["error"],
            "test.outside reaches beyond the proposal: no tool of yours does it; say what it would "
            "take and the "
            "artist can do it");

  auto checked = asScript(*p, "/api/ops/test.checked", R"({"n": 1, "by": "you"})");
  // The check's refusal is an ordinary op error, hence 200 with an envelope. It also shows that
  // the check comes before the asking, which would have answered 403 as for test.asking.
  EXPECT_EQ(checked.result_int(), 200);
  json env = json::parse(checked.body());
  // The raw text still holds by as the script sent it, with its keys sorted, while the context
  // already names the caller script.
  EXPECT_EQ(env["error"], "not now: {\"by\":\"you\",\"n\":1} by script");
  EXPECT_EQ(env["hint"], "wait");

  // Asking the artist is the last gate; a script no agent started cannot.
  auto asking = asScript(*p, "/api/ops/test.asking", "{}");
  EXPECT_EQ(asking.result_int(), 403);
  // None of the three runners was reached by any of the script's calls.
  EXPECT_FALSE(seen.call);

  // The page runs the same op.
  EXPECT_EQ(post("/api/ops/test.outside", "{}")["status"], "ok");
  EXPECT_TRUE(seen.call);
}

TEST_F(RunOps, AnAgentsScriptAskingForAnOpNothingRunsHereIsAnsweredBeforeAnyCard) {
  projects::testing::AskTimeoutEnv bounded{"2"};  // a card shown in error ends, not hangs
  addCall("test.unrun", "outside", true);
  runs::Agents& area = runs::AgentsOf(p->View);
  {
    // The run gives the script an agent to ask under; without one the call would end as a 403 like
    // test.asking above. The braces release the lock before the request is sent, as serving it
    // works with the same area.
    std::lock_guard lock(area.Mu);
    area.store.Runs.push_back(runs::Run{.id = "r1", .thread = "t1", .status = "running"});
  }
  // Ties the script's token to run r1, so the server takes the call as coming from that agent's
  // script.
  projects::LiveScripts() = [](std::string_view token) -> std::optional<projects::LiveScript> {
    if (token != "script-token") return std::nullopt;
    return projects::LiveScript{"r1"};
  };
  auto res = asScript(*p, "/api/ops/test.unrun", R"({"n": 1})");
  // The slot is process-wide, so it is emptied before the checks and no later test finds this run
  // behind the token.
  projects::LiveScripts() = nullptr;
  EXPECT_EQ(res.result_int(), 200);
  EXPECT_EQ(json::parse(res.body())["error"], "test.unrun has nothing to run it here");
  std::lock_guard lock(area.Mu);
  // A card would have been added to the run as a step. None is there, so the missing runner was
  // noticed before the artist was asked.
  EXPECT_TRUE(area.Find("r1")->steps.empty());
}

// An agent's file outside the project reaches the runner only once the
// artist allows it; one inside goes straight on.
TEST_F(RunOps, AnAgentsFileOutsideTheProjectWaitsForTheArtist) {
  projects::testing::AskTimeoutEnv bounded{"30"};
  Seen seen;
  runWith("deliver.render", seen.runner());
  runs::Agents& area = runs::AgentsOf(p->View);
  {
    std::lock_guard lock(area.Mu);
    area.store.Runs.push_back(runs::Run{.id = "r1", .thread = "t1", .status = "running"});
  }
  projects::testing::Artist artist{area};
  const server::ToolCtx agent{.Run = "r1", .Timeline = tl, .By = "agent"};
  const std::string outside = R"({"path": "/Volumes/Out/master.mov", "overwrite": true})";

  // runOp does not return until the artist has answered, so the answer has to be arranged before
  // the call.
  auto refused = artist.Answers("reject_once");
  auto out = runOp(p->View, "deliver.render", outside, false, agent);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "the artist did not allow deliver.render");
  EXPECT_TRUE(refused.get());
  // After a refusal the runner has not been called at all.
  EXPECT_FALSE(seen.call);

  auto allowed = artist.Answers("allow_once");
  out = runOp(p->View, "deliver.render", outside, false, agent);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_TRUE(allowed.get());
  ASSERT_TRUE(seen.call);
  EXPECT_EQ(seen.call->Str("path"), "/Volumes/Out/master.mov");

  // No answer is arranged this time: a path inside the project must go through without asking.
  seen.call.reset();
  out = runOp(p->View, "deliver.render", R"({"path": "renders/cut.mov"})", false, agent);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_TRUE(seen.call);
  std::lock_guard lock(area.Mu);
  // One step for each of the two calls with the outside path, and none for the inside one.
  EXPECT_EQ(area.Find("r1")->steps.size(), 2u);
}

TEST_F(RunOps, OnlyHostLevelOpsRunWithoutAProject) {
  addCall("test.hostwide", "app");
  Seen seen;
  runWith("test.hostwide", seen.runner());
  // Closes the only project and drops the test's own hold on its engine, leaving the host with
  // nothing open.
  server::closeOpen(h, p);
  e.reset();
  int status = 0;
  json env = post("/api/ops/test.hostwide", R"({"n": 2})", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(env["status"], "ok") << env.dump();
  // There is no timeline to take a revision from, so it is 0.
  EXPECT_EQ(env["revision"], 0);
  post("/api/ops/timeline.insert", insertArgs(0, 5).dump(), &status);
  // An edit op needs a project, and so does the catalogue below: both answer 409 and not an error
  // envelope.
  EXPECT_EQ(status, 409);
  server::testing::Reply r = srv->Get("/api/ops", {{"Authorization", "Bearer tok"}});
  EXPECT_EQ(r.result_int(), 409);
}

TEST_F(RunOps, TheCatalogueRoutesServeTheRegistry) {
  json all = get("/api/ops");
  // Compared with the registry and not with fixed numbers, so adding an op does not break the
  // test.
  EXPECT_EQ(all["domains"].size(), registry::Domains().size());
  EXPECT_EQ(all["ops"].size(), registry::All().size());
  // With no plug-ins the key is still there, as an empty array and not null.
  EXPECT_EQ(all["plugins"], json::array());
  EXPECT_EQ(get("/api/ops/schema"), registry::EditSchema());
}

}  // namespace
}  // namespace tulvo::oprun
