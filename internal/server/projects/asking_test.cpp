/*
 * Checks the ask gates against a real engine in a temporary folder, with an artist on a second
 * thread. A gate blocks until its card is answered, so a test arranges the answer first, calls the
 * gate, and then takes the future to look at the card that was shown. The number of steps on a run
 * tells whether a card appeared at all. The runner table and LiveScripts are shared by the whole
 * process, so the fixture fills and clears them around each test.
 */
#include "internal/server/projects/asking.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "internal/engine/registry/registry.h"
#include "internal/engine/session/engine.h"
#include "internal/server/projects/artist_fixture_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::projects {
namespace {

using testing::Artist;
using testing::AskTimeoutEnv;
using testing::ProjectView;

// Copies of the texts in asking.cpp, which sit in an unnamed namespace there and can't be reached;
// a change of wording has to be made in both places.
const char* const kToolHint = "Do it another way, or say in your answer what you need and why";
const char* const kPlanHint =
    "The artist asked to see your plan first: say in a few lines what you will change and why, "
    "then try "
    "again, or ask what they want instead";

// Gives each option as "id=name", for example "allow_once=Allow", in card order, so one comparison
// covers ids, names and order.
std::vector<std::string> labels(const Step& card) {
  std::vector<std::string> out;
  for (const auto& o : card.options) out.push_back(o.id + "=" + o.name);
  return out;
}

// A project opened on a real engine with the autonomy settings given; runs
// "r1" and "r2" share a thread, "plan" began in plan mode.
struct AskingTest : ::testing::Test {
  AskTimeoutEnv bounded{"30"};  // a card the artist misses fails the test, not hangs it
  testdir::TempDir tmp;
  ProjectView view;
  // This refers into view, and artist refers to this, so the three must stay declared in this
  // order: members are built from top to bottom and destroyed in reverse.
  runs::Agents& area = view.Area();
  Artist artist{area};
  const registry::OpDef& reframe = *registry::ByName("timeline.reframe");

  void SetUp() override {
    // The gates ask only for an op that runs here; none runs it in these tests.
    server::OpRunners()[reframe.Name] = [](server::OpCall&) -> errs::Result<server::OpOut> {
      return errs::Error("not run by these tests");
    };
    view.Take("r1", "t1", false);
    view.Take("r2", "t1", false);
    view.Take("plan", "t2", true);
    // At the level "edit" the gates do ask; tests that want another level open the project again.
    openWith("edit", "");
  }
  void TearDown() override {
    // The engine is closed here, while the temporary folder member still exists.
    if (auto e = view.proj.Eng.load()) e->Close();
    // Leaves no table or runner behind for the next test in the process.
    LiveScripts() = nullptr;
    server::OpRunners().erase(reframe.Name);
  }
  void openWith(std::string autonomy, std::string access) {
    // Tests call this again in mid-test to change the level, so the engine already open on the
    // folder is closed before the next one opens there.
    if (auto e = view.proj.Eng.load()) e->Close();
    engine::Project p;
    p.id = "p1";
    p.name = "Asking";
    p.fps = 25;
    p.w = 1920;
    p.h = 1080;
    p.autonomy = std::move(autonomy);
    p.agent_access = std::move(access);
    auto e = engine::Engine::Open(std::move(p), {}, tmp.path);
    // A fatal assertion returns from the function it stands in, which is why this helper has to
    // return void.
    ASSERT_TRUE(e) << e.error().message();
    view.proj.Eng.store(std::shared_ptr<engine::Engine>(std::move(*e)));
  }
  // Scripts with tokens "s1" (started by run r1) and "s0" (by no run).
  void liveScripts() {
    // Not installed by SetUp, so that a test can also see the gates with an empty table.
    LiveScripts() = [](std::string_view token) -> std::optional<LiveScript> {
      // Only Run is given; draft and timeline stay empty, and the gates under test read neither.
      if (token == "s1") return LiveScript{"r1"};
      if (token == "s0") return LiveScript{""};
      return std::nullopt;
    };
  }
  server::ToolCtx script(std::string token) { return server::ToolCtx{.Token = std::move(token)}; }
};

// A known autonomy word wins over the access field, as "edit" with "allow" stays "edit". With
// autonomy empty, "allow" means "all" and "ask" means "edit"; an unknown word falls back to
// "edit".
TEST_F(AskingTest, TheLevelFollowsAutonomyThenTheOlderAccessField) {
  const struct {
    const char* autonomy;
    const char* access;
    const char* want;
  } cases[] = {
      {"plan", "allow", "plan"}, {"all", "", "all"},    {"edit", "allow", "edit"},
      {"", "allow", "all"},      {"bogus", "", "edit"}, {"", "ask", "edit"},
  };
  for (const auto& c : cases) {
    openWith(c.autonomy, c.access);
    EXPECT_EQ(ProjectLevel(view.S()), c.want) << c.autonomy << "/" << c.access;
  }
  // With the engine gone the level is none, not a default word.
  view.proj.Eng.load()->Close();
  view.proj.Eng.store(nullptr);
  EXPECT_EQ(ProjectLevel(view.S()), std::nullopt);
}

TEST_F(AskingTest, OpsFromScriptsNoAgentRunStartedAreRefusedWithoutACard) {
  const std::string want =
      "timeline.reframe reaches beyond the proposal: only the agent's own scripts can ask for it";
  // No live-script table yet.
  EXPECT_EQ(AskForOp(view.S(), reframe, "{}", script("s1")).error().message(), want);
  liveScripts();
  // Three ways to have no agent run: a token no script holds, a script that no run started, and no
  // token at all.
  for (const char* token : {"gone", "s0", ""})
    EXPECT_EQ(AskForOp(view.S(), reframe, "{}", script(token)).error().message(), want) << token;
  // The same refusal at the level "all" shows that the script's run is checked before the level.
  openWith("all", "");
  EXPECT_EQ(AskForOp(view.S(), reframe, "{}", script("s0")).error().message(), want) << "level all";
  EXPECT_TRUE(view.Steps("r1").empty());
}

TEST_F(AskingTest, AtLevelAllAnAgentsScriptRunsItsOpWithoutACard) {
  liveScripts();
  // Reaches the level "all" through the older access field, with autonomy left empty.
  openWith("", "allow");
  EXPECT_TRUE(AskForOp(view.S(), reframe, "{}", script("s1")));
  EXPECT_TRUE(view.Steps("r1").empty());
}

TEST_F(AskingTest, AnAgentsScriptAsksOnItsRun) {
  liveScripts();
  // Arranged before the gate is called, because the call below blocks this thread until the card
  // is answered.
  auto allowed = artist.Answers("allow_once");
  EXPECT_TRUE(AskForOp(view.S(), reframe, R"({"aspect":"9:16"})", script("s1")));
  auto seen = allowed.get();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->run, "r1");
  EXPECT_EQ(seen->card.kind, "ask");
  // askArtist names no tool on the card; the op's name leads the text instead.
  EXPECT_EQ(seen->card.tool, "");
  EXPECT_EQ(seen->card.text, "timeline.reframe: " + reframe.Summary + R"( {"aspect":"9:16"})");
  EXPECT_EQ(labels(seen->card),
            (std::vector<std::string>{"allow_once=Allow", "reject_once=Don't"}));

  auto refused = artist.Answers("reject_once");
  auto st = AskForOp(view.S(), reframe, "{}", script("s1"));
  EXPECT_EQ(st.error().message(), "the artist did not allow timeline.reframe");
  // Unlike a refused tool call, a refused script op carries no hint.
  EXPECT_EQ(errs::HintOf(st.error()), "");
  EXPECT_TRUE(refused.get());
}

TEST_F(AskingTest, AParkedProjectStillAsks) {
  liveScripts();
  // The level is "all" while the engine is open. Once it is gone the level can't be read, so the
  // script's op gets a card where it would have passed before.
  openWith("all", "");
  view.proj.Eng.load()->Close();
  view.proj.Eng.store(nullptr);
  auto refused = artist.Answers("reject_once");
  EXPECT_FALSE(AskForOp(view.S(), reframe, "{}", script("s1")));
  EXPECT_TRUE(refused.get());
}

TEST_F(AskingTest, TheCardShowsOnlyShortInput) {
  // The quotes count too: 397 + 2 = 399 bytes are still shown on the card, and 398 + 2 = 400 are
  // left out, which pins the limit from both sides. Empty input adds not even a space to the text.
  const std::string long399 = "\"" + std::string(397, 'x') + "\"";
  const std::string long400 = "\"" + std::string(398, 'x') + "\"";
  const struct {
    std::string raw;
    std::string want;
  } cases[] = {
      {"", "timeline.reframe: " + reframe.Summary},
      {"{}", "timeline.reframe: " + reframe.Summary + " {}"},
      {long399, "timeline.reframe: " + reframe.Summary + " " + long399},
      {long400, "timeline.reframe: " + reframe.Summary},
  };
  for (const auto& c : cases) {
    auto answered = artist.Answers("allow_once");
    EXPECT_EQ(askArtist(view.S(), "r1", reframe, c.raw, {{"allow_once", "Allow", "allow_once"}}),
              "allow_once");
    auto seen = answered.get();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->card.text, c.want) << c.raw.size() << " bytes";
  }
}

TEST_F(AskingTest, AlwaysAllowLetsTheToolThroughForTheThread) {
  auto always = artist.Answers("allow_always");
  EXPECT_TRUE(AskForTool(view.S(), "r1", "run", reframe, R"({"a":1})"));
  auto seen = always.get();
  ASSERT_TRUE(seen);
  EXPECT_EQ(labels(seen->card),
            (std::vector<std::string>{"allow_once=Allow once", "allow_always=Always allow",
                                      "reject_once=Deny"}));
  // The parked step keeps the artist's answer as its status.
  EXPECT_EQ(view.Steps("r1")[0].status, "allow_always");

  // Any input, any run of the thread, no further card.
  EXPECT_TRUE(AskForTool(view.S(), "r1", "run", reframe, R"({"a":2})"));
  // Run r2 passes on the answer given to r1 because both are in thread t1.
  EXPECT_TRUE(AskForTool(view.S(), "r2", "run", reframe, ""));
  EXPECT_EQ(view.Steps("r1").size(), 1u);
  EXPECT_TRUE(view.Steps("r2").empty());
}

TEST_F(AskingTest, AllowOnceLetsOnlyThisCallThrough) {
  auto once = artist.Answers("allow_once");
  EXPECT_TRUE(AskForTool(view.S(), "r1", "run", reframe, "{}"));
  EXPECT_TRUE(once.get());
  // The second call is the same in run, tool and input, yet needs an answer of its own; the two
  // steps counted at the end are these two cards.
  auto deny = artist.Answers("reject_once");
  auto st = AskForTool(view.S(), "r1", "run", reframe, "{}");
  EXPECT_EQ(st.error().message(), "the artist did not allow run");
  EXPECT_EQ(errs::HintOf(st.error()), kToolHint);
  EXPECT_TRUE(deny.get());
  EXPECT_EQ(view.Steps("r1").size(), 2u);
}

TEST_F(AskingTest, ToolCallsThatNeedNoCard) {
  registry::OpDef draft = reframe;
  draft.Permission = "draft";
  EXPECT_TRUE(AskForTool(view.S(), "r1", "edit", draft, "{}")) << "draft op";
  // The allowance is for one tool and one input, and the call below repeats both exactly.
  area.Allow("r1", "keep", R"({"x":1})", "allow_once");
  EXPECT_TRUE(AskForTool(view.S(), "r1", "keep", reframe, R"({"x":1})")) << "one-time allowance";
  // Still at the level "edit", where a call without a run has nowhere to show its card; the same
  // call passes further down once the level is "all".
  EXPECT_EQ(AskForTool(view.S(), "", "run", reframe, "{}").error().message(),
            "run reaches beyond the proposal: only the agent's own turn can ask for it");
  openWith("all", "");
  EXPECT_TRUE(AskForTool(view.S(), "r1", "run", reframe, "{}")) << "level all";
  EXPECT_TRUE(AskForTool(view.S(), "", "run", reframe, "{}")) << "level all without a run";
  EXPECT_TRUE(view.Steps("r1").empty());
}

TEST_F(AskingTest, AnOpNothingRunsHereIsRefusedBeforeAnyCardOrRule) {
  server::OpRunners().erase(reframe.Name);
  // This rule would let the call through, so the refusal below proves that the missing runner is
  // looked at first.
  area.Allow("r1", "run", "{}", "allow_once");
  EXPECT_EQ(AskForTool(view.S(), "r1", "run", reframe, "{}").error().message(),
            "timeline.reframe has nothing to run it here");
  EXPECT_TRUE(view.Steps("r1").empty());
  EXPECT_TRUE(area.Allowed("r1", "run", "{}")) << "the allowance is still there";
  registry::OpDef edit = reframe;
  // The runner is still missing, but an op that is not a service call does not need one.
  edit.Call = false;
  EXPECT_FALSE(NotRunHere(edit)) << "an edit op lands through the engine";
}

TEST_F(AskingTest, NobodyAnsweringRefusesTheToolCall) {
  // Replaces the fixture's longer limit, as this test has to sit through the whole wait.
  AskTimeoutEnv env("1");
  // Only waits for the card and gives no answer. It runs on another thread because the gate holds
  // this one until the timeout.
  auto seen = std::async(std::launch::async, [&] { return artist.NextCard(); });
  auto st = AskForTool(view.S(), "r1", "deliver", reframe, "{}");
  EXPECT_EQ(st.error().message(), "the artist did not allow deliver");
  EXPECT_EQ(errs::HintOf(st.error()), kToolHint);
  EXPECT_TRUE(seen.get());
  EXPECT_EQ(view.Steps("r1")[0].status, "timed_out");
}

TEST_F(AskingTest, PlanModeHoldsChangesUntilTheArtistApproves) {
  EXPECT_TRUE(PlanWaits(view.S(), "plan", "edit"));
  EXPECT_FALSE(PlanWaits(view.S(), "plan", "look")) << "not held";
  EXPECT_FALSE(PlanWaits(view.S(), "r1", "edit")) << "not in plan mode";
  EXPECT_FALSE(PlanWaits(view.S(), "", "edit")) << "no run";
  // A run outside plan mode goes straight through without a card.
  EXPECT_TRUE(AskToEdit(view.S(), "r1", "edit"));
  EXPECT_TRUE(view.Steps("r1").empty());

  auto refused = artist.Answers("reject_once");
  // Asked for "run", yet the card checked below names "edit", while the refusal names the tool
  // that asked.
  auto st = AskToEdit(view.S(), "plan", "run");
  EXPECT_EQ(st.error().message(), "the artist did not allow run yet");
  EXPECT_EQ(errs::HintOf(st.error()), kPlanHint);
  auto seen = refused.get();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->card.tool, "edit");
  EXPECT_EQ(seen->card.text, "Ready to change the timeline");
  EXPECT_EQ(labels(seen->card),
            (std::vector<std::string>{"allow_once=Go ahead", "reject_once=Don't allow"}));
  EXPECT_TRUE(PlanWaits(view.S(), "plan", "run")) << "a refusal leaves the plan waiting";

  auto approved = artist.Answers("allow_once");
  EXPECT_TRUE(AskToEdit(view.S(), "plan", "edit"));
  EXPECT_TRUE(approved.get());
  for (const char* tool : {"edit", "run", "keep"}) {
    EXPECT_FALSE(PlanWaits(view.S(), "plan", tool)) << tool;
    // The one approval covers the three held tools, so no artist is arranged here; a card would go
    // unanswered and fail the test.
    EXPECT_TRUE(AskToEdit(view.S(), "plan", tool)) << tool;
  }
  // One card refused and one approved; the calls in the loop added none.
  EXPECT_EQ(view.Steps("plan").size(), 2u);
}

}  // namespace
}  // namespace tulvo::projects
