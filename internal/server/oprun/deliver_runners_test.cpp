/*
 * Checks the wording of a render's progress, and what the deliver runners answer for an unknown
 * render, an empty queue and the cache of a timeline.
 */
#include "internal/server/oprun/deliver_runners.h"

#include <gtest/gtest.h>

#include "internal/server/oprun/landing_fixture_test.h"

namespace tulvo::oprun {
namespace {

using std::chrono::seconds;

// The cases sit around the limits: 10 s is too short a time and 1 % too small a share for an
// estimate, while 0.3 s left still reads as 1 min.
TEST(RenderProgress, TheMinutesLeftOnceThereIsEnoughToGoBy) {
  const struct {
    seconds took;
    double done;
    std::string text;
  } cases[] = {
      {seconds(0), 0, "Rendering · 0 %"},
      {seconds(60), 0.5, "Rendering · 50 % · about 1 min left"},
      {seconds(10), 0.5, "Rendering · 50 %"},
      {seconds(21), 0.01, "Rendering · 1 %"},
      {seconds(600), 0.25, "Rendering · 25 % · about 30 min left"},
      {seconds(30), 0.99, "Rendering · 99 % · about 1 min left"},
      {seconds(30), 1, "Rendering · 100 %"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderProgress(c.took, c.done), c.text) << c.done;
}

struct DeliverRunners : testing::Landing {};

TEST_F(DeliverRunners, ARenderTheQueueDoesNotKnowIsNamed) {
  server::OpCall c{.Srv = p->View, .Tl = tl, .Args = {{"id", "j7"}}};
  // Both runners must refuse an unknown id with the same words and the same hint.
  for (auto run : {&RunRenderStatus, &RunRenderCancel}) {
    auto out = run(c);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "no render j7");
    EXPECT_EQ(out.error().hint(), "deliver what=status lists them");
  }
  // Without an id the status runner lists the whole queue instead of waiting for one job.
  c.Args = {};
  auto listed = RunRenderStatus(c);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->Result["jobs"].empty());
  EXPECT_EQ(listed->Result["folder"], e->Dir() + "/renders");
  c.Tl = "nope";
  EXPECT_EQ(RunCache(c).error().message(), "no such timeline");
  c.Tl = tl;
  auto cache = RunCache(c);
  ASSERT_TRUE(cache) << cache.error().message();
  EXPECT_TRUE(cache->Result["segments"].is_array());
}

}  // namespace
}  // namespace tulvo::oprun
