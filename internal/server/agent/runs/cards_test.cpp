// Cards and allow rules on a run area of a bare project, with runs put in
// by hand and an artist answering from another thread.
#include <gtest/gtest.h>

#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/cards_fixture_test.h"

namespace tulvo::runs {
namespace {

using testing::Artist;
using testing::AskTimeoutEnv;

// Each option's id equals its kind, so the value ParkStep returns and the step's status read the
// same.
Step card() {
  return Step{
      .kind = "ask",
      .text = "deliver.cancel: Cancels a render",
      .options = {{"allow_once", "Allow", "allow_once"}, {"reject_once", "Don't", "reject_once"}}};
}

// With no labels the question has no options, the case where nothing can be recommended.
Question pace(std::vector<std::string> labels) {
  Question q{.question = "Pace?", .header = "Pace"};
  for (auto& l : labels) q.options.push_back({.label = std::move(l)});
  return q;
}

// Malformed, zero and negative values all fall back to 600. The last value overflows int64_t and
// is capped at 2^30 seconds instead.
TEST(AskTimeout, ReadsWholeSecondsAboveZero) {
  const struct {
    const char* env;
    int64_t want;
  } cases[] = {
      {nullptr, 600},
      {"30", 30},
      {"1", 1},
      {"0", 600},
      {"-5", 600},
      {"abc", 600},
      {"1.5", 600},
      {"5s", 600},
      {"", 600},
      {" 5", 600},
      {"99999999999999999999", int64_t{1} << 30},
  };
  for (const auto& c : cases) {
    // Made anew on each pass, so the earlier value is back before the next case sets its own.
    AskTimeoutEnv env(c.env);
    EXPECT_EQ(AskTimeout().count(), c.want) << (c.env ? c.env : "unset");
  }
}

// The mark is found whatever its case, and the whole label comes back with the mark still in it.
TEST(Question, RecommendedIsTheMarkedLabelElseTheFirst) {
  EXPECT_EQ(pace({"Fast", "Slow (RECOMMENDED)"}).Recommended(), "Slow (RECOMMENDED)");
  EXPECT_EQ(pace({"Fast", "Slow"}).Recommended(), "Fast");
  EXPECT_EQ(pace({}).Recommended(), "");
}

// Runs r1 and r2 share thread t1; r3 is in t2; "over" has ended.
struct Cards : ::testing::Test {
  AskTimeoutEnv bounded{"30"};  // a card the artist misses fails the test, not hangs it
  // The area's View points at host and proj, so both are declared before it and outlive it.
  server::Host host;
  server::Proj proj;
  std::unique_ptr<Agents> area;
  std::unique_ptr<Artist> artist;

  void SetUp() override {
    proj.View = {&host, &proj};
    area = NewAgents(proj.View, std::nullopt);
    // Subscribes before any card can appear, so that no card event is missed.
    artist = std::make_unique<Artist>(*area);
    std::lock_guard lock(area->Mu);
    // Put straight into the store, with no turn started here, so Wait judges these runs by their
    // status alone.
    area->store.Runs = {runs::Run{.id = "r1", .thread = "t1", .status = "running"},
                        runs::Run{.id = "r2", .thread = "t1", .status = "running"},
                        runs::Run{.id = "r3", .thread = "t2", .status = "running"},
                        runs::Run{.id = "over", .thread = "t2", .status = "done"}};
  }
  void TearDown() override {
    // The artist goes first: it holds a reference to the area and ends its subscription when
    // destroyed.
    artist.reset();
    area.reset();
  }
  // Returns a copy made under the lock, so a test can read it while other threads change the run.
  // The run must exist.
  std::vector<Step> steps(const std::string& run) {
    std::lock_guard lock(area->Mu);
    return area->Find(run)->steps;
  }
  // An empty string means the answer was taken; otherwise this is the error's text.
  std::string refusal(const std::string& run, const std::string& ask, AskAnswer a) {
    auto st = area->Answer(run, ask, a);
    return st ? "" : st.error().message();
  }
};

TEST_F(Cards, AnAskCardWaitsForTheArtistsAnswer) {
  // The artist must be listening on another thread before ParkStep, which blocks this one until
  // the answer comes.
  auto answered = artist->Answers("reject_once");
  EXPECT_EQ(area->ParkStep("r1", card()), "reject_once");
  auto seen = answered.get();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->run, "r1");
  EXPECT_EQ(seen->card.id, "ask1");
  EXPECT_EQ(seen->card.text, "deliver.cancel: Cancels a render");
  EXPECT_NE(seen->card.time, kZeroTime);
  ASSERT_EQ(steps("r1").size(), 1u);
  // ParkStep settles the card before it returns, so the final status can be read at once.
  EXPECT_EQ(steps("r1")[0].status, "reject_once");
  EXPECT_EQ(refusal("r1", "ask1", {.option = "allow_once"}), "no such ask waiting")
      << "answered once, it waits no more";

  // The artist skips ask1, which it has already shown, and waits for the new card.
  auto next = artist->Answers("allow_once");
  EXPECT_EQ(area->ParkStep("r1", card()), "allow_once");
  EXPECT_EQ(next.get()->card.id, "ask2");
  EXPECT_EQ(steps("r1")[1].status, "allow_once");
}

TEST_F(Cards, WrongAnswersAreRefusedAndTheCardGoesOnWaiting) {
  // A kind ParkStep doesn't know: the option can be chosen, but gives the step no status of its
  // own.
  Step odd = card();
  odd.options.push_back({"later", "Later", "later"});
  auto answered = std::async(std::launch::async, [&] {
    auto seen = artist->NextCard();
    // In turn: the right card under the wrong run, an unknown card, an option not offered and no
    // option at all. None of them uses up the card, so the last answer still gets through.
    EXPECT_EQ(refusal("r2", "ask1", {.option = "allow_once"}), "no such ask waiting");
    EXPECT_EQ(refusal("r1", "ask9", {.option = "allow_once"}), "no such ask waiting");
    EXPECT_EQ(refusal("r1", "ask1", {.option = "allow_always"}), "no such ask waiting");
    EXPECT_EQ(refusal("r1", "ask1", {}), "no such ask waiting");
    EXPECT_EQ(refusal("r1", "ask1", {.option = "later"}), "");
    return seen;
  });
  EXPECT_EQ(area->ParkStep("r1", odd), "later") << "the option still goes back";
  EXPECT_TRUE(answered.get());
  EXPECT_EQ(steps("r1")[0].status, "expired") << "an option of another kind";
}

TEST_F(Cards, NobodyAnsweringTimesOut) {
  // Shortens the fixture's 30 seconds to one for this test. The artist only looks at the card and
  // doesn't answer.
  AskTimeoutEnv env("1");
  auto seen = std::async(std::launch::async, [&] { return artist->NextCard(); });
  EXPECT_EQ(area->ParkStep("r1", card()), "timeout");
  ASSERT_TRUE(seen.get());
  EXPECT_EQ(steps("r1")[0].status, "timed_out");
  // The time-out removed the card's entry, so a late answer finds nothing.
  EXPECT_EQ(refusal("r1", "ask1", {.option = "allow_once"}), "no such ask waiting");
}

TEST_F(Cards, ReleasingARunExpiresEveryCardWaitingOnIt) {
  auto first = std::async(std::launch::async, [&] { return area->ParkStep("r1", card()); });
  auto plan = std::async(std::launch::async, [&] { return area->reviewPlan("r1", "1. Cut"); });
  auto other = std::async(std::launch::async, [&] { return area->ParkStep("r2", card()); });
  // All three cards must be up before the release: one parked after it would go on waiting. The
  // order they arrive in doesn't matter.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(artist->NextCard());
  area->Release("r1");
  EXPECT_EQ(first.get(), "");
  EXPECT_EQ(plan.get().option, "") << "a plan card ends with its turn";
  // The get calls above returned only after each card was settled, so these statuses are final.
  for (const Step& s : steps("r1")) EXPECT_EQ(s.status, "expired") << s.kind;
  EXPECT_EQ(refusal("r2", "", {.option = "allow_once"}), "") << "another run's card still waits";
  EXPECT_EQ(other.get(), "allow_once");
}

TEST_F(Cards, AnEmptyAskIdTakesAWaitingCardOfTheRunThatTheAnswerFits) {
  // Each card is seen before the next is parked, which fixes the order of steps as ask, plan, ask.
  // The checks below on which card waited longest depend on it.
  auto first = std::async(std::launch::async, [&] { return area->ParkStep("r1", card()); });
  ASSERT_TRUE(artist->NextCard());
  auto plan = std::async(std::launch::async, [&] { return area->reviewPlan("r1", "1. Cut"); });
  ASSERT_TRUE(artist->NextCard());
  auto second = std::async(std::launch::async, [&] { return area->ParkStep("r1", card()); });
  ASSERT_TRUE(artist->NextCard());
  EXPECT_EQ(refusal("r3", "", {.option = "allow_once"}), "no such ask waiting") << "none waits";
  EXPECT_EQ(refusal("r1", "", {.option = "later"}), "no such ask waiting") << "none fits";
  // The ask cards offer only allow_once and reject_once, so "approve" passes over the first and
  // lands on the plan.
  EXPECT_EQ(refusal("r1", "", {.option = "approve"}), "");
  EXPECT_EQ(plan.get().option, "approve") << "the one card it fits, though two asks wait";
  // Both asks fit this answer; the earlier step wins, which leaves the second for the next answer.
  EXPECT_EQ(refusal("r1", "", {.option = "reject_once"}), "");
  EXPECT_EQ(first.get(), "reject_once") << "the card that waited longest";
  EXPECT_EQ(refusal("r1", "", {.option = "allow_once"}), "");
  EXPECT_EQ(second.get(), "allow_once");
}

// Nobody answers here, and nobody needs to: without an active run, Wait returns before parking
// anything.
TEST_F(Cards, OnlyARunThatIsStillWorkingShowsCards) {
  EXPECT_EQ(area->ParkStep("nobody", card()), "");
  EXPECT_EQ(area->ParkStep("over", card()), "");
  EXPECT_FALSE(area->AskQuestions("over", {pace({"Fast"})}, ""));
  EXPECT_TRUE(steps("over").empty());
}

TEST_F(Cards, QuestionsGoRoundAndStyleAnswersReachTheNotes) {
  std::vector<std::map<std::string, std::string>> styled;
  // AskQuestions calls this on the test's own thread, so styled needs no lock.
  area->Slots.AddStyle = [&](const server::Server&, const std::vector<Question>&,
                             const std::map<std::string, std::string>& answers) {
    styled.push_back(answers);
  };
  const std::vector<Question> qs = {pace({"Fast", "Slow (Recommended)"}), {.question = "Music?"}};
  auto answered = std::async(std::launch::async, [&] {
    auto seen = artist->NextCard();
    // A question card ignores the option and looks only at answers, which are empty here.
    EXPECT_EQ(refusal("r1", "", {.option = "answer"}), "no such ask waiting") << "no answers";
    // Answers one question of two, which is enough: "Music?" simply stays out of the result.
    EXPECT_EQ(
        refusal("r1", "",
                {.answers = {{"Pace?", "Fast"}}, .annotations = {{"Pace?", {{"why", "trailer"}}}}}),
        "");
    return seen;
  });
  auto got = area->AskQuestions("r1", qs, "style");
  auto seen = answered.get();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->card.kind, "question");
  EXPECT_EQ(seen->card.text, "Pace?");
  EXPECT_EQ(seen->card.questions, qs);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->answers, (std::map<std::string, std::string>{{"Pace?", "Fast"}}));
  // Annotations go back to the caller; AskQuestions copies only the answers into the step.
  EXPECT_EQ(got->annotations.at("Pace?"), nlohmann::json({{"why", "trailer"}}));
  EXPECT_EQ(steps("r1")[0].status, "answered");
  EXPECT_EQ(steps("r1")[0].answers, got->answers);
  EXPECT_EQ(styled, (std::vector<std::map<std::string, std::string>>{got->answers}));

  // Unanswered, each question takes its recommended label; the notes are
  // not told what nobody said.
  AskTimeoutEnv env("1");
  // Takes the second card without answering it, so the one-second limit runs out.
  auto late = std::async(std::launch::async, [&] { return artist->NextCard(); });
  got = area->AskQuestions("r1", qs, "style");
  ASSERT_TRUE(late.get());
  ASSERT_TRUE(got);
  // "Music?" has no options, so its recommended label is empty, yet it still gets an entry.
  const std::map<std::string, std::string> recommended = {{"Pace?", "Slow (Recommended)"},
                                                          {"Music?", ""}};
  EXPECT_EQ(got->answers, recommended);
  EXPECT_EQ(steps("r1")[1].status, "timed_out");
  EXPECT_EQ(steps("r1")[1].answers, recommended);
  // Still one, from the first round: "style" alone isn't enough when the answers were filled in by
  // a time-out.
  EXPECT_EQ(styled.size(), 1u);
}

TEST_F(Cards, APlanIsApprovedEditedOrRejected) {
  // "approve" must come last: an approval holds until the run is released, so a case after it
  // would find the run still approved.
  const struct {
    const char* option;
    const char* status;
  } cases[] = {{"edit", "edited"}, {"reject", "rejected"}, {"approve", "approved"}};
  // Each plan adds one step to the same run, so this index moves on with the cases.
  size_t at = 0;
  for (const auto& c : cases) {
    auto answered = std::async(std::launch::async, [&] {
      auto seen = artist->NextCard();
      // An ask card's option doesn't fit a plan, and the refusal leaves the plan waiting for the
      // next line.
      EXPECT_EQ(refusal("r1", seen->card.id, {.option = "allow_once"}), "no such ask waiting");
      EXPECT_EQ(refusal("r1", seen->card.id, {.option = c.option, .note = "Shorter"}), "");
      return seen;
    });
    AskAnswer got = area->reviewPlan("r1", "1. Cut the intro");
    EXPECT_EQ(answered.get()->card.kind, "plan_review");
    EXPECT_EQ(got.option, c.option);
    EXPECT_EQ(got.note, "Shorter");
    const Step shown = steps("r1")[at++];
    EXPECT_EQ(shown.text, "1. Cut the intro");
    EXPECT_EQ(shown.status, c.status);
    EXPECT_EQ(shown.note, "Shorter");
    EXPECT_EQ(area->Approved("r1"), std::string(c.option) == "approve") << c.option;
  }
  // r2 shares the thread of r1, but an approval belongs to the run alone.
  EXPECT_FALSE(area->Approved("r2"));
  area->Release("r1");
  EXPECT_FALSE(area->Approved("r1")) << "the approval ends with the turn";
}

TEST_F(Cards, AlwaysRulesHoldForTheWholeThread) {
  EXPECT_FALSE(area->Allowed("r1", "deliver", "{}"));
  // Recorded through r1 without an input, the rule then covers any input to the tool, and r2 as
  // well, because both runs are in t1.
  area->Allow("r1", "deliver", "", "allow_always");
  area->Allow("r1", "import", "", "reject_always");
  EXPECT_TRUE(area->Allowed("r1", "deliver", R"({"a":1})"));
  EXPECT_TRUE(area->Allowed("r1", "deliver", R"({"a":2})"));
  EXPECT_TRUE(area->Allowed("r2", "deliver", ""));
  EXPECT_FALSE(area->Allowed("r3", "deliver", "")) << "another thread";
  EXPECT_FALSE(area->Allowed("r1", "import", "")) << "a refusal records nothing";
  area->Release("r1");
  EXPECT_TRUE(area->Allowed("r2", "deliver", "")) << "letting go of a run keeps the rules";
  // An empty run id belongs to no run, so no thread's rules apply to it.
  EXPECT_FALSE(area->Allowed("", "deliver", ""));
}

// Inputs are compared as JSON values, so key order, spacing and 1 against 1.0 make no difference.
// A recorded input that is empty or can't be parsed matches any call, while a call that can't be
// parsed doesn't match a recorded object.
TEST_F(Cards, OneTimeAllowancesAreUsedUp) {
  const struct {
    const char* name;
    const char* recorded;
    const char* call;
    bool want;
  } cases[] = {
      {"equal input", R"({"a":1,"b":[2]})", R"({ "b": [2], "a": 1.0 })", true},
      {"other input", R"({"a":1})", R"({"a":2})", false},
      {"unparsable call", R"({"a":1})", "{", false},
      {"no recorded input", "", R"({"a":2})", true},
      {"unparsable recorded input", "not json", R"({"a":2})", true},
  };
  for (const auto& c : cases) {
    area->Allow("r1", "edit", c.recorded, "allow_once");
    EXPECT_EQ(area->Allowed("r1", "edit", c.call), c.want) << c.name;
    EXPECT_FALSE(area->Allowed("r1", "edit", c.call)) << c.name << ": used up";
  }
  // Neither another run nor another tool may draw on this allowance, so it is still unused when r1
  // is released.
  area->Allow("r1", "edit", "", "allow_once");
  EXPECT_FALSE(area->Allowed("r2", "edit", "")) << "another run of the thread";
  EXPECT_FALSE(area->Allowed("r1", "run", "")) << "another tool";
  area->Release("r1");
  EXPECT_FALSE(area->Allowed("r1", "edit", "")) << "released with the run";
}

}  // namespace
}  // namespace tulvo::runs
