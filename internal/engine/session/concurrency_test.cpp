// Threads racing requests against one engine while a subscriber falls
// behind: every commit lands once, in order, and nobody waits on the
// subscriber.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/lag/lag.h"

namespace tulvo::engine {
namespace {

using namespace testing;

TEST(Concurrency, RacingRequestsLoseNoCommit) {
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  TempDir d;
  auto e = openIn(d.path);
  ASSERT_TRUE(e->NewTimeline("One", ""));
  ASSERT_TRUE(e->NewTimeline("Two", ""));
  auto slow = e->Subscribe();
  auto quick = e->Subscribe();

  std::atomic<bool> done{false};
  // The slow subscriber reads nothing until the editing is over.
  std::vector<int64_t> slowRevs;
  size_t slowTotal = 0;
  std::thread slowReader([&] {
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (auto ev = slow.queue->Next()) {
      ++slowTotal;
      if (ev->type == "timeline" && ev->timeline == "tl1") slowRevs.push_back(ev->rev);
    }
  });
  std::vector<int64_t> quickRevs;
  std::thread quickReader([&] {
    while (auto ev = quick.queue->Next())
      if (ev->type == "timeline" && ev->timeline == "tl1") quickRevs.push_back(ev->rev);
  });
  // Readers of the records handed out, outside the lock.
  std::thread looker([&] {
    while (!done) {
      for (const auto& t : e->Timelines()) EXPECT_GE(t->tracks.size(), 4u);
      if (auto h = e->History("tl1", 0)) {
        EXPECT_EQ(h->steps.size(), static_cast<size_t>(h->revision));
      }
    }
  });

  std::vector<std::vector<int64_t>> landed(kThreads);
  std::vector<std::thread> editors;
  for (int t = 0; t < kThreads; ++t)
    editors.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto r = e->Apply("tl1", requestOf({insertOp(0, 1 + t)}));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, Outcome::ok) << r->error;
        EXPECT_EQ(r->new_revision, r->revision + 1);
        landed[t].push_back(r->new_revision);
        if (i % 5 == 0) (void)e->Apply("tl2", requestOf({insertOp(0, 3)}));
      }
    });
  for (auto& th : editors) th.join();
  done = true;
  looker.join();

  std::set<int64_t> revs;
  for (const auto& l : landed) revs.insert(l.begin(), l.end());
  EXPECT_EQ(revs.size(), static_cast<size_t>(kThreads * kEach)) << "each revision given once";
  EXPECT_EQ(*revs.rbegin(), kThreads * kEach);
  EXPECT_EQ(e->Get("tl1")->rev, kThreads * kEach);
  EXPECT_EQ(e->Get("tl1")->timeline->clips.size(), static_cast<size_t>(kThreads * kEach));

  e->Close();
  slowReader.join();
  quickReader.join();
  // Whatever each subscriber got came in commit order; the slow one fell
  // behind and is marked, or it kept up with everything.
  for (const auto* got : {&slowRevs, &quickRevs}) {
    EXPECT_TRUE(std::is_sorted(got->begin(), got->end()));
    EXPECT_EQ(std::set<int64_t>(got->begin(), got->end()).size(), got->size());
  }
  EXPECT_EQ(slowTotal, Queue::kSize) << "the first 64 events, the rest dropped for it";
  EXPECT_TRUE(lag::Take({slow.queue.get()}));
  if (!lag::Take({quick.queue.get()})) {
    EXPECT_EQ(quickRevs.size(), revs.size()) << "unmarked, it got every event";
  }

  e.reset();
  auto again = openIn(d.path);
  EXPECT_EQ(again->Get("tl1")->rev, kThreads * kEach) << "every commit is on disk";
  EXPECT_EQ(again->History("tl1", 0)->steps.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace tulvo::engine
