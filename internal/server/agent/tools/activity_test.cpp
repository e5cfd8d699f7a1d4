/*
 * Builds history on an engine timeline under several names, then checks which steps, commands and
 * proposal states Activity reports. Each stepBy call is one Apply and so one revision, which is
 * what the expected numbers count on.
 */
#include "internal/server/agent/tools/activity.h"

#include <gtest/gtest.h>

#include "internal/server/agent/tools/tools_fixture_test.h"

namespace tulvo::tools {
namespace {

using testing::json;

struct ActivityOf : testing::ToolsFixture {
  // One step of n inserts of s1 at the end, by who.
  void stepBy(const std::string& who, int n = 1) {
    engine::Request req{.by = who};
    for (int i = 0; i < n; ++i) {
      engine::Op o;
      o.op = "insert";
      o.src = "s1";
      o.at = 0;
      o.len = 1;
      o.a = "-";
      req.ops.push_back(o);
    }
    auto r = e->Apply(tl, req);
    ASSERT_TRUE(r && r->status == engine::Outcome::ok);
  }
};

TEST_F(ActivityOf, StepsNotTheAgentsSinceARevision) {
  for (int i = 0; i < 30; ++i) stepBy("you");
  stepBy("agent");
  stepBy("script", 21);
  const int64_t now = rev();

  auto first = Activity(s, tl, 0, "");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->revision, now);
  const json& steps = first->record["steps"];
  ASSERT_EQ(steps.size(), 20u) << "a first look shows the newest 20";
  EXPECT_EQ(steps.back()["by"], "script");
  EXPECT_FALSE(steps.back().contains("ops")) << "21 commands are named by the label alone";
  EXPECT_EQ(steps[0]["ops"].size(), 1u);
  // The script's step is at now and the agent's, at now - 1, is left out. The other 19 shown run
  // from now - 20 to now - 2.
  EXPECT_EQ(steps[0]["revision"], now - 20);
  EXPECT_FALSE(first->record.contains("proposal"));

  auto since = Activity(s, tl, 5, "");
  ASSERT_TRUE(since);
  EXPECT_EQ(since->record["since_revision"], 5);
  // Revisions 6 to 30 give 25 steps and the script's is the 26th; a since other than 0 lifts the
  // limit of 20.
  EXPECT_EQ(since->record["steps"].size(), 26u) << "25 of the artist's and the script's";
  // With nothing newer, steps is an empty array, not null or absent.
  EXPECT_EQ(Activity(s, tl, now, "")->record["steps"], json::array());
}

TEST_F(ActivityOf, NamesAKnownProposalAndFailsForAnUnknownTimeline) {
  auto p = e->Begin(tl, "Try", "agent", "r1", {}, false, "");
  ASSERT_TRUE(p);
  auto read = Activity(s, tl, 0, p->id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->record["proposal"],
            (json{{"id", p->id}, {"status", "open"}, {"error", ""}, {"hint", ""}}));
  EXPECT_FALSE(Activity(s, tl, 0, "pr-unknown")->record.contains("proposal"));
  EXPECT_FALSE(Activity(s, "nope", 0, ""));
}

}  // namespace
}  // namespace tulvo::tools
