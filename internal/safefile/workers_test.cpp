/*
 * Checks that together runs each job once, reports the first failure in job order, and still ends
 * while the only thread is held by another job. The second test also counts jobs left for later,
 * which the pool's destructor must run before it joins its thread.
 */
#include "internal/safefile/workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::safefile {
namespace {

TEST(WorkersTest, TogetherRunsEveryJobOnceAndAnswersTheFirstFailureInJobOrder) {
  Workers workers(2);
  // With two threads, together queues min(n - 1, 2) shares: none for 1 job, one for 2, and two for
  // 9.
  for (size_t n : {1, 2, 9}) {
    std::vector<std::atomic<int>> ran(n);
    std::vector<std::function<errs::Status()>> jobs;
    for (size_t i = 0; i < n; ++i)
      jobs.push_back([&ran, i]() -> errs::Status {
        ++ran[i];
        if (i >= 1) return errs::Error("job " + std::to_string(i));
        return {};
      });
    const errs::Status got = workers.together(jobs);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(ran[i], 1) << n << " jobs, job " << i;
    if (n == 1)
      EXPECT_TRUE(got);
    else
      EXPECT_EQ(got.error().message(), "job 1") << n << " jobs";
  }
}

TEST(WorkersTest, TogetherEndsWhileEveryThreadIsBusyAndWhatIsLeftRunsBeforeTheyStop) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> after{0};
  {
    Workers workers(1);
    workers.later([&] {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return release; });
    });
    std::atomic<int> ran{0};
    std::vector<std::function<errs::Status()>> jobs(3, [&ran]() -> errs::Status {
      ++ran;
      return {};
    });
    EXPECT_TRUE(workers.together(jobs));
    EXPECT_EQ(ran, 3) << "the caller ran them all while the only thread was held";
    for (int i = 0; i < 5; ++i) workers.later([&after] { ++after; });
    {
      // The held job must be let go before the block ends, or the pool's destructor would wait for
      // ever.
      std::lock_guard lock(mu);
      release = true;
    }
    cv.notify_all();
  }
  EXPECT_EQ(after, 5);
}

}  // namespace
}  // namespace tulvo::safefile
