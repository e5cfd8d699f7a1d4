/*
 * Exercises the ask time-out setting and the life of cards, permissions and plan approvals.
 * ParkStep blocks the test's own thread, so each test that expects a settled card first starts a
 * helper on another thread to answer, release or merely watch it. The fixture tracks run "r1" on
 * thread "t1" before each test. The tests then read the stored steps to check the status a card
 * ended with.
 */
#include "internal/server/projects/asks.h"

#include <gtest/gtest.h>

#include "internal/server/projects/artist_fixture_test.h"

namespace tulvo::projects {
namespace {

using testing::Artist;
using testing::AskTimeoutEnv;
using testing::ProjectView;

// Each option's id equals its kind, so with this card the answer ParkStep returns and the final
// status are the same word.
Step card() {
  return Step{
      .kind = "ask",
      .text = "deliver.cancel: Cancels a render",
      .options = {{"allow_once", "Allow", "allow_once"}, {"reject_once", "Don't", "reject_once"}}};
}

TEST(AskTimeout, ReadsWholeSecondsAboveZero) {
  // "1.5" and "5s" fail because parsing stops before the end of the text, and " 5" because
  // from_chars skips no leading space. The twenty-digit value overflows int64_t and is capped
  // rather than refused.
  const struct {
    const char* env;
    int64_t want;
  } cases[] = {
      {nullptr, 600},
      {"5", 5},
      {"1", 1},
      {"0", 600},
      {"-3", 600},
      {"abc", 600},
      {"1.5", 600},
      {"5s", 600},
      {"", 600},
      {" 5", 600},
      {"99999999999999999999", int64_t{1} << 30},
  };
  for (const auto& c : cases) {
    AskTimeoutEnv env(c.env);
    EXPECT_EQ(AskTimeout().count(), c.want) << (c.env ? c.env : "unset");
  }
}

struct AsksTest : ::testing::Test {
  AskTimeoutEnv bounded{"30"};  // a card the artist misses fails the test, not hangs it
  ProjectView view;
  // This refers to an object held by the view's project, so view has to be declared first.
  Asks& asks = AsksOf(view.S());
  Artist artist{view.proj};
  void SetUp() override { asks.Track("r1", "t1", false); }
};

TEST_F(AsksTest, ParkStepWaitsForTheArtistsAnswer) {
  // Started before ParkStep, which would otherwise hold this thread until the time-out.
  auto answered = artist.Answers(asks, "reject_once");
  EXPECT_EQ(asks.ParkStep("r1", card()), "reject_once");
  auto seen = answered.get();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->run, "r1");
  EXPECT_EQ(seen->card.id, "ask1");
  EXPECT_EQ(seen->card.text, "deliver.cancel: Cancels a render");
  EXPECT_FALSE(seen->card.time.empty());

  auto steps = asks.Steps("r1");
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].status, "reject_once");

  // Answered once: the card waits no more.
  EXPECT_EQ(asks.Answer("r1", "ask1", "allow_once").error().message(), "no such ask waiting");
}

// The id counter runs on after the first card is settled, so the second is "ask2" and each step
// keeps its own status.
TEST_F(AsksTest, EachCardHasItsOwnIdAndAnswer) {
  auto first = artist.Answers(asks, "allow_once");
  EXPECT_EQ(asks.ParkStep("r1", card()), "allow_once");
  auto second = artist.Answers(asks, "reject_once");
  EXPECT_EQ(asks.ParkStep("r1", card()), "reject_once");
  EXPECT_EQ(first.get()->card.id, "ask1");
  EXPECT_EQ(second.get()->card.id, "ask2");
  auto steps = asks.Steps("r1");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].status, "allow_once");
  EXPECT_EQ(steps[1].status, "reject_once");
}

TEST_F(AsksTest, NobodyAnsweringTimesOut) {
  // Shortens the fixture's 30 seconds to 1 for this test; ParkStep reads the setting when it is
  // called.
  AskTimeoutEnv env("1");
  auto seen = std::async(std::launch::async, [&] { return artist.NextCard(); });
  EXPECT_EQ(asks.ParkStep("r1", card()), "timeout");
  ASSERT_TRUE(seen.get());
  EXPECT_EQ(asks.Steps("r1")[0].status, "timed_out");
  // The slot was erased on time-out, so a late answer is refused and cannot change the status.
  EXPECT_EQ(asks.Answer("r1", "ask1", "allow_once").error().message(), "no such ask waiting");
}

TEST_F(AsksTest, ReleasingTheRunExpiresItsWaitingCards) {
  auto released = std::async(std::launch::async, [&] {
    auto seen = artist.NextCard();
    asks.Release("r1");
    return seen;
  });
  // The empty answer matches no option id, which is why the status below is "expired".
  EXPECT_EQ(asks.ParkStep("r1", card()), "");
  ASSERT_TRUE(released.get());
  EXPECT_EQ(asks.Steps("r1")[0].status, "expired");
  // A released run shows no more cards.
  EXPECT_EQ(asks.ParkStep("r1", card()), "");
  EXPECT_EQ(asks.Steps("r1").size(), 1u);
}

TEST_F(AsksTest, AnUnknownRunShowsNoCard) {
  EXPECT_EQ(asks.ParkStep("nobody", card()), "");
  EXPECT_TRUE(asks.Steps("nobody").empty());
}

TEST_F(AsksTest, WrongAnswersLeaveTheCardWaiting) {
  auto answered = std::async(std::launch::async, [&] {
    auto seen = artist.NextCard();
    // Each refusal returns before the slot is filled: "r2" is not tracked, "ask9" was not issued,
    // and the card offers neither "allow_always" nor an empty id. The valid answer that follows
    // can therefore still settle the card.
    EXPECT_EQ(asks.Answer("r2", "ask1", "allow_once").error().message(), "no such ask waiting");
    EXPECT_EQ(asks.Answer("r1", "ask9", "allow_once").error().message(), "no such ask waiting");
    EXPECT_EQ(asks.Answer("r1", "ask1", "allow_always").error().message(),
              "the ask ask1 has no option allow_always");
    EXPECT_EQ(asks.Answer("r1", "ask1", "").error().message(), "the ask ask1 has no option ");
    EXPECT_TRUE(asks.Answer("r1", "ask1", "allow_once"));
    return seen;
  });
  EXPECT_EQ(asks.ParkStep("r1", card()), "allow_once");
  EXPECT_TRUE(answered.get());
}

TEST_F(AsksTest, AnOptionOfAnotherKindEndsTheCardExpired) {
  Step odd = card();
  // The kind "later" is not among the four a card can end in, so the answer comes back unchanged
  // while the status falls back.
  odd.options.push_back({"later", "Later", "later"});
  auto answered = artist.Answers(asks, "later");
  EXPECT_EQ(asks.ParkStep("r1", odd), "later");
  EXPECT_TRUE(answered.get());
  EXPECT_EQ(asks.Steps("r1")[0].status, "expired");
}

TEST_F(AsksTest, AlwaysRulesHoldForTheWholeThread) {
  asks.Track("r2", "t1", false);
  asks.Track("r3", "t2", false);
  EXPECT_FALSE(asks.Allowed("r1", "deliver", "{}"));
  // The raw input is ignored for this kind, so calls with different inputs pass below and nothing
  // is used up.
  asks.Allow("r1", "deliver", "", "allow_always");
  EXPECT_TRUE(asks.Allowed("r1", "deliver", R"({"a":1})"));
  EXPECT_TRUE(asks.Allowed("r1", "deliver", R"({"a":2})"));
  EXPECT_TRUE(asks.Allowed("r2", "deliver", ""));
  EXPECT_FALSE(asks.Allowed("r3", "deliver", ""));
  EXPECT_FALSE(asks.Allowed("r1", "run", ""));
  // Letting go of a run keeps its thread's rules.
  asks.Release("r1");
  // Asked through "r2", which shares thread "t1" with the released run.
  EXPECT_TRUE(asks.Allowed("r2", "deliver", ""));
  EXPECT_FALSE(asks.Allowed("", "deliver", ""));
}

TEST_F(AsksTest, OneTimeAllowancesAreUsedUp) {
  const struct {
    const char* name;
    const char* recorded;
    const char* call;
    bool want;
  } cases[] = {
      {"equal input", R"({"a":1,"b":[2]})", R"({ "b": [2], "a": 1 })", true},
      {"other input", R"({"a":1})", R"({"a":2})", false},
      {"unparsable call", R"({"a":1})", "{", false},
      {"no recorded input", "", R"({"a":2})", true},
      {"unparsable recorded input", "not json", R"({"a":2})", true},
  };
  for (const auto& c : cases) {
    asks.Allow("r1", "run", c.recorded, "allow_once");
    EXPECT_EQ(asks.Allowed("r1", "run", c.call), c.want) << c.name;
    // Runs after mismatches too: recording {"a":1} and calling with {"a":2} is refused and still
    // spends the allowance.
    EXPECT_FALSE(asks.Allowed("r1", "run", c.call)) << c.name << ": used up";
  }

  asks.Allow("r1", "run", "", "allow_once");
  // Records nothing. The allowance from the line before is left unspent by the "edit" call, so
  // only the release can explain the final refusal.
  asks.Allow("r1", "run", "", "reject_once");
  EXPECT_FALSE(asks.Allowed("r1", "edit", "")) << "another tool";
  asks.Release("r1");
  EXPECT_FALSE(asks.Allowed("r1", "run", "")) << "released with the run";
}

TEST_F(AsksTest, PlanApprovalLastsUntilTheRunIsReleased) {
  asks.Track("p", "t1", true);
  EXPECT_TRUE(asks.Plan("p"));
  EXPECT_FALSE(asks.Plan("r1"));
  EXPECT_FALSE(asks.Approved("p"));
  asks.Approve("p");
  EXPECT_TRUE(asks.Approved("p"));
  EXPECT_FALSE(asks.Approved("r1"));
  asks.Release("p");
  EXPECT_FALSE(asks.Approved("p"));
  // Approving an untracked run must not create it.
  asks.Approve("nobody");
  EXPECT_FALSE(asks.Approved("nobody"));
}

}  // namespace
}  // namespace tulvo::projects
