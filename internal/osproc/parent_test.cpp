/*
 * Checks with death tests that ExitWithParent logs, runs its cleanup and exits with 0, for a
 * process that ends later and for one already reaped.
 */
#include "internal/osproc/parent.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "internal/osproc/command.h"

namespace tulvo::osproc {
namespace {

void cleanedUp() { std::fputs("cleaned up\n", stderr); }

// Starts a short-lived stand-in for the app and watches it.
void watchAShortApp() {
  Command app{.program = "sleep", .args = {"0.3"}};
  // A failed Start lets this return, which fails the death test.
  if (Start(app).ok()) ExitWithParent(app.pid, cleanedUp);
}

TEST(ExitWithParentDeathTest, EndsOnceTheAppHasEnded) {
  EXPECT_EXIT(watchAShortApp(), testing::ExitedWithCode(0),
              "the app \\(pid [0-9]+\\) is gone: stopping\ncleaned up\n");
}

TEST(ExitWithParentDeathTest, EndsAtOnceWhenTheAppIsAlreadyGone) {
  Command app{.program = "true"};
  ASSERT_TRUE(Start(app).ok());
  ASSERT_TRUE(Wait(app).ok());
  // Wait has reaped it, so pidfd_open finds no such process and the poll is skipped.
  const pid_t gone = app.pid;
  EXPECT_EXIT(ExitWithParent(gone, cleanedUp), testing::ExitedWithCode(0),
              "the app \\(pid [0-9]+\\) is gone: stopping\ncleaned up\n");
}

}  // namespace
}  // namespace tulvo::osproc
