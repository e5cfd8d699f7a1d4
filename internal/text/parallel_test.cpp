#include "internal/text/parallel.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::text {
namespace {

using Parts = std::vector<std::pair<int, int>>;

TEST(SplitRange, PartsOfAtLeastSixteen) {
  struct Case {
    int n, procs;
    Parts want;
  } cases[] = {
      {31, 8, {{0, 31}}},
      {64, 8, {{0, 16}, {16, 32}, {32, 48}, {48, 64}}},
      {1000, 1, {{0, 1000}}},
      {0, 8, {{0, 0}}},
      {-3, 8, {{0, -3}}},
      {50, 3, {{0, 16}, {16, 33}, {33, 50}}},
      {32, 16, {{0, 16}, {16, 32}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitRange(c.n, c.procs), c.want) << c.n << " on " << c.procs;
}

TEST(SplitRange, LargeRangeStaysContiguousWithoutOverflow) {
  int n = 2'000'000'000;
  auto parts = SplitRange(n, 15);
  ASSERT_EQ(parts.size(), 15u);
  EXPECT_EQ(parts.front().first, 0);
  EXPECT_EQ(parts.back().second, n);
  for (size_t i = 1; i < parts.size(); i++) EXPECT_EQ(parts[i].first, parts[i - 1].second);
}

TEST(Parallel, VisitsEveryIndexOnce) {
  for (int n : {0, 1, 31, 32, 1000, 100003}) {
    std::vector<std::atomic<int>> seen(std::max(n, 0));
    Parallel(n, [&](int lo, int hi) {
      for (int i = lo; i < hi; i++) seen[i]++;
    });
    for (int i = 0; i < n; i++) ASSERT_EQ(seen[i], 1) << "index " << i << " of " << n;
  }
}

TEST(Parallel, NestedAndConcurrentCallsFinish) {
  // Callers on several threads at once, every worker possibly waiting on a
  // nested call: each caller still gets exactly its own parts.
  std::vector<long> totals(4);
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; t++)
    callers.emplace_back([&totals, t] {
      std::atomic<long> total = 0;
      Parallel(512 * (t + 1), [&](int lo, int hi) {
        for (int i = lo; i < hi; i++) Parallel(64, [&](int a, int b) { total += b - a; });
      });
      totals[t] = total;
    });
  for (auto& c : callers) c.join();
  for (int t = 0; t < 4; t++) EXPECT_EQ(totals[t], 512L * (t + 1) * 64) << "caller " << t;
}

// Every item is taken once, by no more workers than the share or the
// items, and a worker held up leaves the rest to the others.
TEST(Claiming, TakesEveryItemOnceOnTheWorkersFree) {
  for (int n : {0, 1, 3, 1000}) {
    std::vector<std::atomic<int>> seen(n);
    std::atomic<int> workers = 0;
    Claiming(n, [&](const std::function<int()>& next) {
      ++workers;
      for (int i; (i = next()) >= 0;) seen[i]++;
    });
    for (int i = 0; i < n; i++) ASSERT_EQ(seen[i], 1) << "item " << i << " of " << n;
    EXPECT_LE(workers, std::min(n, Share())) << n;
  }
  if (Procs() < 2) return;
  // The first worker to start holds its first item until all the rest are
  // done by the others.
  constexpr int n = 64;
  std::atomic<int> done = 0, held = -1;
  Claiming(n, [&](const std::function<int()>& next) {
    for (int i; (i = next()) >= 0;) {
      int none = -1;
      if (held.compare_exchange_strong(none, i))
        while (done < n - 1) std::this_thread::yield();
      ++done;
    }
  });
  EXPECT_EQ(done, n);
}

TEST(Parallel, ACoreShareBoundsTheThreadsCallsAndTheirPartsOwn) {
  if (Procs() < 3) GTEST_SKIP() << "needs three processors to tell two parts from all";
  auto partsOf = [](int n) {
    std::atomic<int> parts = 0;
    Parallel(n, [&](int, int) { ++parts; });
    return parts.load();
  };
  EXPECT_EQ(partsOf(16 * 64), std::min(Procs(), 64));
  {
    const CoreShare two(2);
    EXPECT_EQ(Share(), 2);
    EXPECT_EQ(partsOf(16 * 64), 2);
    // A part on a worker thread splits its own calls by the caller's share.
    std::atomic<int> inner = 0, outerParts = 0;
    Parallel(16 * 64, [&](int, int) {
      ++outerParts;
      Parallel(16 * 64, [&](int, int) { ++inner; });
    });
    EXPECT_EQ(outerParts, 2);
    EXPECT_EQ(inner, 4);
    // Another thread keeps the whole machine.
    std::thread([&] { EXPECT_EQ(Share(), Procs()); }).join();
    const CoreShare none(0);
    EXPECT_EQ(Share(), 1);
  }
  EXPECT_EQ(Share(), Procs());
  EXPECT_EQ(partsOf(16 * 64), std::min(Procs(), 64));
}

TEST(Parallel, ExceptionReachesCallerAfterAllParts) {
  std::atomic<int> done = 0;
  EXPECT_THROW(Parallel(100000,
                        [&](int lo, int) {
                          if (lo == 0) throw std::runtime_error("first part failed");
                          done++;
                        }),
               std::runtime_error);
  EXPECT_EQ(done, int(SplitRange(100000, Procs()).size()) - 1);
}

}  // namespace
}  // namespace tulvo::text
