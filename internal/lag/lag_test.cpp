/*
 * Checks that a mark is taken once and only by asking for its queue, that Forget drops it, and
 * that marks made by several threads at once all arrive.
 */
#include "internal/lag/lag.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::lag {
namespace {

TEST(Lag, TakeAnswersOnceAndOnlyForTheQueuesAsked) {
  int a = 0, b = 0, c = 0;
  Mark(&a);
  Mark(&b);
  EXPECT_FALSE(Take({&c}));
  EXPECT_TRUE(Take({&a, &c}));
  EXPECT_FALSE(Take({&a})) << "a take clears the mark";
  EXPECT_TRUE(Take({&b})) << "taking a left b marked";
  EXPECT_FALSE(Take(std::span<const void* const>{}));
}

TEST(Lag, ForgetClearsAMark) {
  int a = 0;
  Mark(&a);
  // Marks don't add up: one Forget undoes both.
  Mark(&a);
  Forget(&a);
  EXPECT_FALSE(Take({&a}));
}

TEST(Lag, MarksFromManyThreadsAreAllKept) {
  std::vector<int> queues(64);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Thread 1 marks slots 1, 5, 9 and on to 61, so no two threads share a slot.
      for (std::size_t i = t; i < queues.size(); i += 4) Mark(&queues[i]);
    });
  for (auto& th : threads) th.join();
  for (int& q : queues) EXPECT_TRUE(Take({&q}));
}

}  // namespace
}  // namespace tulvo::lag
