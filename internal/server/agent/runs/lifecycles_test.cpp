/*
 * Pins the declared tables and the functions that rest on them. The first test compares each
 * machine with a copy written out by hand, so a state or move changed in lifecycles.cpp has to
 * change here too. The others move a Run or a Step with To and capture stderr around it, because
 * an undeclared move doesn't fail: the status changes anyway and a log line is the only sign.
 */
#include "internal/server/agent/runs/lifecycles.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/server/agent/runs/records.h"

namespace tulvo::runs {
namespace {

using ::testing::HasSubstr;
using S = std::vector<std::string>;

// A state as expected. Whether it is final has no field of its own: it follows from an empty list
// of moves.
struct Want {
  std::string id;
  bool active;
  S to;
};

// The machines as declared, in order, as describe publishes them.
TEST(Lifecycles, DeclareEveryStateAndMove) {
  // Has to come before All is read, as each machine is built by the first call of its function.
  DeclareLifecycles();
  const S cards{"answered",   "timed_out",    "approved",    "edited",        "rejected",
                "allow_once", "allow_always", "reject_once", "reject_always", "expired"};
  struct Case {
    std::string machine, field;
    std::vector<Want> states;
  };
  const std::vector<Case> cases{
      {"run",
       "status",
       {{"running", true, {"done", "failed", "cancelled", "paused"}},
        {"paused", false, {"running", "failed"}},
        {"done", false, {}},
        {"failed", false, {}},
        {"cancelled", false, {}}}},
      {"turn",
       "phase",
       {{"starting", true, {"prompting", "landing"}},
        {"prompting", true, {"landing"}},
        {"landing", true, {"over"}},
        {"over", false, {}}}},
      {"step",
       "status",
       {{"running", true, {"pending", "in_progress", "completed", "failed", "done"}},
        {"pending", true, {"in_progress", "running", "completed", "failed"}},
        {"in_progress", true, {"completed", "failed"}},
        {"completed", false, {}},
        {"failed", false, {}},
        {"done", false, {}}}},
      {"card", "status",
       [&] {
         // cards serves twice: as the moves out of waiting and, in the same order, as the ten
         // final states after it, which makes eleven states.
         std::vector<Want> w{{"waiting", false, cards}};
         for (const auto& c : cards) w.push_back({c, false, {}});
         return w;
       }()},
      {"pause", "status", {{"paused", false, {"resumed"}}, {"resumed", false, {}}}},
  };
  const auto all = lifecycle::All();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    // Found by name, so other machines in the list and their order don't matter.
    auto it =
        std::find_if(all.begin(), all.end(), [&](const auto& i) { return i.name == c.machine; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->field, c.field);
    EXPECT_FALSE(it->doc.empty());
    // Asserted before the loop, which uses one index for both lists.
    ASSERT_EQ(it->states.size(), c.states.size());
    for (std::size_t i = 0; i < c.states.size(); ++i) {
      const auto& got = it->states[i];
      const auto& want = c.states[i];
      SCOPED_TRACE(want.id);
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(got.active, want.active);
      EXPECT_EQ(got.final, want.to.empty());
      // The order of the moves counts as well, since the vectors are compared element by element.
      EXPECT_EQ(got.to, want.to);
      EXPECT_FALSE(got.doc.empty());
    }
  }
}

TEST(RunTo, DeclaredAndUndeclaredMoves) {
  runs::Run r;
  testing::internal::CaptureStderr();
  // The first status of a new run is taken without a log line.
  r.To("running");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(r.status, "running");

  // Set directly and not through To, so that only the move out of paused is looked at.
  r.status = "paused";
  testing::internal::CaptureStderr();
  r.To("done");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("lifecycle run: no move from \"paused\" to \"done\""));
  EXPECT_EQ(r.status, "done");
}

// The log names the machine that was asked, which shows which one the kind picked. A tool's
// waiting to expired is logged under "step", though the same move is declared for a card. From an
// empty status, "waiting" passes as a state of the card machine, while "done" is logged because
// that machine has no such state.
TEST(StepTo, KindPicksTheMachine) {
  struct Case {
    std::string kind, from, to;
    std::string machine;  // empty: the move is declared
  };
  const std::vector<Case> cases{
      {"tool", "running", "done", ""},
      {"tool", "waiting", "expired", "step"},
      {"pause", "paused", "resumed", ""},
      {"pause", "resumed", "paused", "pause"},
      {"ask", "waiting", "allow_once", ""},
      {"question", "waiting", "answered", ""},
      {"plan_review", "approved", "waiting", "card"},
      // Kinds without a machine of their own go through the card machine.
      {"text", "", "waiting", ""},
      {"need", "", "done", "card"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + ": " + c.from + " -> " + c.to);
    Step s{.kind = c.kind, .status = c.from};
    testing::internal::CaptureStderr();
    s.To(c.to);
    const std::string logged = testing::internal::GetCapturedStderr();
    if (c.machine.empty())
      EXPECT_EQ(logged, "");
    else
      EXPECT_THAT(logged, HasSubstr("lifecycle " + c.machine + ": no move"));
    // Checked for the declared and the undeclared moves alike: both are made.
    EXPECT_EQ(s.status, c.to);
  }
}

// The words are matched exactly, so "Running" and "Waiting" don't count and an empty status is
// neither.
TEST(StatusWords, ActiveAndWaiting) {
  EXPECT_TRUE(Active("running"));
  for (const char* s : {"paused", "done", "failed", "cancelled", "", "waiting", "Running"})
    EXPECT_FALSE(Active(s)) << s;
  EXPECT_TRUE(Waiting("waiting"));
  for (const char* s : {"", "running", "expired", "Waiting"}) EXPECT_FALSE(Waiting(s)) << s;
}

}  // namespace
}  // namespace tulvo::runs
