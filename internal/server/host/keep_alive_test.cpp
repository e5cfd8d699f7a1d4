/*
 * Checks the flag and duration texts against tables and then single looks of the keep-alive
 * decision. No loop or thread runs: due is called directly with a life record and a time chosen by
 * the test. That makes the limits exact and means a returned action is only compared, not carried
 * out.
 */
#include "internal/server/host/keep_alive.h"

#include <gtest/gtest.h>

#include "internal/server/host/life_fixture_test.h"

namespace tulvo::server {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using testing::work;

TEST(IdleExitFlag, ReadsSecondsOrADurationElseNever) {
  struct Case {
    std::string text;
    nanoseconds want;
  };
  // A bare 10 is ten seconds and 10m ten minutes. -5 keeps its sign, as a negative limit is left
  // for due to ignore. The twenty-digit number doesn't fit 64 bits and has no unit to be read by
  // either, so it gives 0.
  for (const Case& c : std::vector<Case>{
           {"", 0s},
           {"600", 600s},
           {"10m", 600s},
           {"1h30m", 90min},
           {"90s", 90s},
           {"1.5h", 90min},
           {"0", 0s},
           {"-5", -5s},
           {"soon", 0s},
           {"10", 10s},
           {"5x", 0s},
           {"m", 0s},
           {"1h30", 0s},
           {"500ms", 500ms},
           {"99999999999999999999", 0s},
           {"1..5s", 0s},
       }) {
    EXPECT_EQ(idleExitFlag(c.text), c.want) << "\"" << c.text << "\"";
  }
}

TEST(DurationText, HoursAndMinutesOnceReachedSecondsAlways) {
  struct Case {
    nanoseconds d;
    std::string want;
  };
  // There is no unit above hours, so 25h stays 25h. Seconds are written even when zero once a
  // minute is reached, and the sign comes once, in front.
  for (const Case& c : std::vector<Case>{
           {45s, "45s"},
           {10min, "10m0s"},
           {1h, "1h0m0s"},
           {90min, "1h30m0s"},
           {0s, "0s"},
           {61s, "1m1s"},
           {1500ms, "1.5s"},
           {500ms, "500ms"},
           {25h, "25h0m0s"},
           {-90s, "-1m30s"},
           {nanoseconds(7), "7ns"},
       }) {
    EXPECT_EQ(durationText(c.d), c.want);
  }
}

// One look of the keep-alive task against a host whose one project works
// or not.
struct KeepAlive : testing::LifeFixture {
  // A record of its own, apart from the process-wide one, so the tests can set its fields freely.
  life l;
  std::shared_ptr<Proj> p;
  void SetUp() override {
    LifeFixture::SetUp();
    p = open("p", "pp", "Project");
    ASSERT_TRUE(p);
  }
};

TEST_F(KeepAlive, StartsThePutOffActionOnceIdleAndNotWhileStopping) {
  {
    std::lock_guard lock(l.mu);
    l.pending = "restart";
  }
  work(*p).counts.turns = 1;
  Due d = due(h, l, NowNanos());
  EXPECT_EQ(d.action, "");
  EXPECT_EQ(l.pending, "restart") << "waits while work runs";

  work(*p).counts.turns = 0;
  // The work is finished by now, so Stopping is the only thing that holds the action back.
  h.Stopping = true;
  EXPECT_EQ(due(h, l, NowNanos()).action, "") << "a stopping host starts nothing";
  h.Stopping = false;

  // An idle limit long passed waits for the put-off action first.
  l.idleExit = 1s;
  // Both reasons to act hold here, and the put-off action must win with idleExit left false.
  d = due(h, l, NowNanos());
  EXPECT_EQ(d.action, "restart");
  EXPECT_FALSE(d.idleExit);
  EXPECT_EQ(l.pending, "");
  EXPECT_EQ(due(h, l, NowNanos()).action, "") << "started once";
}

TEST_F(KeepAlive, EndsOnlyWhenIdleWithNoStreamAndNoRequestForTheLimit) {
  // One time serves every case, so the case exactly at the limit really is exact; a clock read
  // inside due would always be a little past it.
  const int64_t now = NowNanos();
  struct Case {
    std::string name;
    nanoseconds limit;
    nanoseconds ago;
    int streams;
    bool busy;
    bool ends;
  };
  // The stream and work cases differ from the first in just that one value, so each shows that it
  // alone keeps the host up.
  for (const Case& c : std::vector<Case>{
           {"past the limit", 10min, 11min, 0, false, true},
           {"asked within it", 10min, 9min, 0, false, false},
           {"exactly at it", 10min, 10min, 0, false, false},
           {"a stream is open", 10min, 11min, 1, false, false},
           {"work runs", 10min, 11min, 0, true, false},
           {"no limit", 0s, 24h, 0, false, false},
           {"a negative limit", -5s, 24h, 0, false, false},
       }) {
    l.idleExit = c.limit;
    l.lastAsked = now - c.ago.count();
    l.streams = c.streams;
    // Set in both directions, because the project is shared and the busy case would otherwise
    // carry over to the ones after it.
    work(*p).counts.imports = c.busy ? 1 : 0;
    Due d = due(h, l, now);
    EXPECT_EQ(d.idleExit, c.ends) << c.name;
    EXPECT_EQ(d.action, "") << c.name;
  }
}

}  // namespace
}  // namespace tulvo::server
