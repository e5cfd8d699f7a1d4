/*
 * Checks the helpers the server waits and writes with: a byte cap on output, a signal shared until
 * the next beat, and a fan-out that gives each subscriber a bounded queue of its own. Where
 * another thread has to end a wait, it sleeps 20 ms first, so that the wait is normally under way
 * when the event comes. Reads with a time of 0s only ask what is queued already.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "internal/lag/lag.h"
#include "internal/server/http/capped.h"
#include "internal/server/http/fanout.h"
#include "internal/server/http/pulse.h"

namespace tulvo::server {
namespace {

using namespace std::chrono_literals;

TEST(Capped, PassesNBytesThenNotesTheCutOnce) {
  std::string got;
  Capped c{[&](std::string_view b) { got += b; }, 5};
  // The answer counts the bytes taken in, 8, not the 5 passed on, so a writer doesn't see the cut
  // as a short write.
  EXPECT_EQ(c.Write("abcdefgh"), 8u);
  EXPECT_EQ(got, "abcde");
  EXPECT_EQ(c.Write("x"), 1u);
  EXPECT_EQ(got, "abcde\n… output cut\n");
  // The ellipsis takes three bytes in UTF-8: 1 + 3 + 11 + 1 = 16.
  EXPECT_EQ(std::string("\n… output cut\n").size(), 16u);
  EXPECT_EQ(c.Write("more"), 4u);
  EXPECT_EQ(got, "abcde\n… output cut\n");
}

TEST(Pulse, NextIsSharedUntilBeatAndAFiredSignalNeverWaits) {
  Pulse p;
  auto a = p.Next();
  EXPECT_EQ(a, p.Next());
  std::thread beat([&] {
    std::this_thread::sleep_for(20ms);
    p.Beat();
  });
  auto t0 = std::chrono::steady_clock::now();
  Until(a, 10s);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << "the beat wakes the waiter";
  beat.join();
  EXPECT_TRUE(a->Fired());
  // The beat retires the fired signal, so a later waiter gets a fresh one; waiting on the old one
  // returns at once.
  EXPECT_NE(p.Next(), a);
  t0 = std::chrono::steady_clock::now();
  Until(a, 10s);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

TEST(Pulse, UntilGivesUpAfterItsTime) {
  Pulse p;
  auto s = p.Next();
  Until(s, 0s);
  Until(s, 10ms);
  EXPECT_FALSE(s->Fired());
}

TEST(Fanout, ASubscriberThatNeverReadsLosesEventsAndIsMarkedLagging) {
  fanout<int> f;
  auto [slow, cancelSlow] = f.Subscribe();
  auto [fast, cancelFast] = f.Subscribe();
  int got = 0, sum = 0;
  for (int i = 0; i < 100; ++i) {
    f.Emit(i);  // never waits on slow: the test would hang here otherwise
    while (fast->Next(got, 0s)) sum += got;
  }
  // fast is emptied after each Emit, so it gets all of 0 to 99, 4950 in sum, while slow fills up
  // at 32 values and loses the later 68.
  EXPECT_EQ(sum, 99 * 100 / 2);
  EXPECT_FALSE(lag::Take({fast.get()}));
  EXPECT_TRUE(lag::Take({slow.get()}));
  for (int i = 0; i < 32; ++i) {
    ASSERT_TRUE(slow->Next(got, 0s));
    EXPECT_EQ(got, i) << "the first 32 values were kept";
  }
  EXPECT_FALSE(slow->Next(got, 0s));

  cancelSlow();
  f.Emit(7);
  EXPECT_FALSE(slow->Next(got, 0s)) << "a cancelled queue gets nothing more";
  EXPECT_TRUE(fast->Next(got, 0s));
  cancelFast();
}

TEST(Fanout, AReaderWaitsForTheNextValue) {
  fanout<std::string> f;
  auto [q, cancel] = f.Subscribe();
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    f.Emit("projects");
  });
  std::string got;
  EXPECT_TRUE(q->Next(got, 10s));
  EXPECT_EQ(got, "projects");
  t.join();
  cancel();
}

TEST(Fanout, AnyQueueRingsItsReadersBellAndARingBeforeTheWaitCounts) {
  fanout<std::string> a;
  fanout<int> b;
  auto [qa, endA] = a.Subscribe();
  auto [qb, endB] = b.Subscribe();
  auto bell = std::make_shared<Bell>();
  qa->Ring(bell);
  qb->Ring(bell);
  // A value that came while the reader was busy elsewhere is not missed:
  // the wait after it returns at once (a missed ring would wait an hour).
  b.Emit(7);
  bell->Wait(1h);
  int n = 0;
  EXPECT_TRUE(qb->Next(n, 0s));
  EXPECT_EQ(n, 7);
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    a.Emit("runs");
  });
  bell->Wait(1h);
  std::string got;
  EXPECT_TRUE(qa->Next(got, 0s));
  EXPECT_EQ(got, "runs");
  t.join();
  endA();
  endB();
}

}  // namespace
}  // namespace tulvo::server
