/*
 * Checks which progress reports a sender passes on to its callback: within one beat only a report
 * higher than the last one sent, and after a beat also one that has not risen, nudged up a little.
 * The fixture collects what goes out in a list. Tests shorten the beat through a free function
 * rather than the sender, so TearDown puts it back to 20 seconds for the next one.
 */
#include "internal/server/agent/tools/progress.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tulvo::tools {
namespace {

struct Sent {
  double done, total;
  std::string message;
};

struct Progress : ::testing::Test {
  std::vector<Sent> sent;
  ProgressFn progress = ProgressSender([this](double done, double total, const std::string& m) {
    sent.push_back({done, total, m});
  });
  void TearDown() override { SetProgressBeat(std::chrono::seconds(20)); }
};

TEST_F(Progress, OnlyRisingReportsGoOutWithinABeat) {
  struct Case {
    double report;
    bool goes;
  } cases[] = {{0.2, true}, {0.2, false}, {0.5, true}, {0.4, false}, {1, true}, {1, false}};
  for (const Case& c : cases) {
    const size_t before = sent.size();
    progress(c.report, 1, "m");
    EXPECT_EQ(sent.size(), before + (c.goes ? 1 : 0)) << c.report;
  }
  EXPECT_EQ(sent.back().done, 1);
}

TEST_F(Progress, AReportThatDoesNotRiseGoesOutBarelyHigherAfterABeat) {
  SetProgressBeat(std::chrono::milliseconds(50));
  progress(0.5, 0, "first");
  // Ten milliseconds longer than the beat, so the second report surely comes late enough.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  progress(0.5, 2, "again");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_DOUBLE_EQ(sent[1].done, 0.500001);
  EXPECT_EQ(sent[1].total, 2) << "the report's own total and message";
  EXPECT_EQ(sent[1].message, "again");
  SetProgressBeat(std::chrono::seconds(20));
  progress(0.1, 0, "at once");
  EXPECT_EQ(sent.size(), 2u) << "the beat counts from the last send";
}

TEST_F(Progress, TheFirstReportAboveMinusOneAlwaysGoesOut) {
  progress(0, 0, "waiting");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].done, 0);
}

}  // namespace
}  // namespace tulvo::tools
