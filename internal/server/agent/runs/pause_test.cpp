/*
 * Checks what pausing does to a run's status, error and steps, with stderr captured where the log
 * of moves matters. Steps are compared as "kind:status" strings, so one list shows which changed
 * and where the pause step went.
 */
#include "internal/server/agent/runs/pause.h"

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tulvo::runs {
namespace {

using namespace std::chrono_literals;

// The half second shows how the fraction is written: it comes out as 12:00:00.5Z, without trailing
// zeros.
std::chrono::system_clock::time_point noon() {
  return std::chrono::sys_days{std::chrono::December / 21 / 2026} + 12h + 500ms;
}

std::vector<std::string> statuses(const runs::Run& r) {
  std::vector<std::string> out;
  for (const auto& s : r.steps) out.push_back(s.kind + ":" + s.status);
  return out;
}

TEST(MarkPaused, ExpiresCardsPausesAndTellsWhy) {
  runs::Run r{.status = "running", .error = "stale error"};
  // Of the four steps only the two waiting ones expire; the tool call keeps in_progress.
  r.steps = {Step{.kind = "tool", .status = "in_progress"},
             Step{.kind = "ask", .status = "waiting"},
             Step{.kind = "question", .status = "answered"},
             Step{.kind = "plan_review", .status = "waiting"}};
  testing::internal::CaptureStderr();
  MarkPaused(r, "the editor is updating", noon());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(r.status, "paused");
  EXPECT_EQ(r.error, "");
  EXPECT_THAT(statuses(r),
              ::testing::ElementsAre("tool:in_progress", "ask:expired", "question:answered",
                                     "plan_review:expired", "pause:paused"));
  const Step& p = r.steps.back();
  EXPECT_EQ(p.text, "the editor is updating");
  EXPECT_EQ(p.time, "2026-12-21T12:00:00.5Z");
  EXPECT_FALSE(p.until.has_value());
}

TEST(MarkPaused, AlreadyPausedIsLeftAlone) {
  runs::Run r{.status = "running"};
  MarkPaused(r, "restart", noon());
  // Added after the first pause as a probe: a second call that did its work again would expire it
  // and append another pause step.
  r.steps.push_back(Step{.kind = "ask", .status = "waiting"});  // kept as it is
  MarkPaused(r, "restart again", noon() + 1s);
  EXPECT_THAT(statuses(r), ::testing::ElementsAre("pause:paused", "ask:waiting"));
}

// A run that has already ended is paused all the same and loses its error; only the log tells that
// the move isn't declared.
TEST(MarkPaused, UndeclaredMoveIsLoggedAndMade) {
  runs::Run r{.status = "done", .error = "stopped at its limit"};
  testing::internal::CaptureStderr();
  MarkPaused(r, "crash", noon());
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("lifecycle run: no move from \"done\" to \"paused\""));
  EXPECT_EQ(r.status, "paused");
  EXPECT_EQ(r.error, "");
  EXPECT_THAT(statuses(r), ::testing::ElementsAre("pause:paused"));
}

}  // namespace
}  // namespace tulvo::runs
