#include "internal/server/host/activity.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/host/working_fixture_test.h"

namespace tulvo::server {
namespace {

using nlohmann::json;
using testing::work;

struct Activity : testing::HostFixture {
  void SetUp() override {
    testing::withSetWork(h);
    HostFixture::SetUp();
  }
};

TEST_F(Activity, StateWordFollowsWhatRunsThenWhatEndedUnseen) {
  auto p = open("one", "ab", "One");
  ASSERT_TRUE(p);
  struct Case {
    Working counts;
    ProjectState unseen;
    std::string state;
  };
  const std::vector<Case> cases{
      {{}, ProjectState::none, "idle"},
      {{}, ProjectState::done, "done"},
      {{}, ProjectState::failed, "failed"},
      {{.turns = 1}, ProjectState::none, "working"},
      {{.imports = 2}, ProjectState::done, "working"},
      {{.renders = 1}, ProjectState::failed, "rendering"},
      {{.turns = 1, .renders = 3}, ProjectState::none, "working"},
  };
  for (const auto& c : cases) {
    work(*p).counts = c.counts;
    p->Unseen = c.unseen;
    OpenProject o = Brief(*p);
    SCOPED_TRACE(c.state);
    EXPECT_EQ(o.state, c.state);
    EXPECT_EQ(o.turns, c.counts.turns);
    EXPECT_EQ(o.renders, c.counts.renders);
    EXPECT_EQ(o.imports, c.counts.imports);
    EXPECT_EQ(o.needs, 0);
  }
}

// Key order, false and zero keys left out, empty lists as [].
TEST_F(Activity, BriefJSONOfAQuietProject) {
  auto p = open("quiet", "ab", "Quiet");
  ASSERT_TRUE(p);
  EXPECT_EQ(
      jsonform::toJSON(Brief(*p)),
      R"({"id":"ab","name":"Quiet","path":")" + tmp / "quiet" +
          R"(","state":"idle","pages":0,"windows":[],"turns":0,"renders":0,"imports":0,"needs":0,"runs":[]})");
  p->Parked = true;
  p->Pages = 2;
  auto j = json::parse(jsonform::toJSON(Brief(*p)));
  EXPECT_EQ(j["parked"], true);
  EXPECT_EQ(j["pages"], 2);
}

TEST_F(Activity, SummaryIsOldestOpenedFirstAndCountsNothingWithoutServices) {
  auto a = open("a", "pa", "Alpha");
  auto b = open("b", "pb", "Bravo");
  ASSERT_TRUE(a && b);
  work(*b).counts.renders = 1;
  auto all = Summary(h);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, "pa");
  EXPECT_EQ(all[1].id, "pb");
  EXPECT_EQ(all[1].state, "rendering");
  closeOpen(h, a);
  closeOpen(h, b);
  EXPECT_TRUE(Summary(h).empty());

  h.Near.MakeServices = nullptr;
  auto bare = open("c", "pc", "Charlie");
  ASSERT_TRUE(bare);
  EXPECT_EQ(Brief(*bare).state, "idle");
}

// Labels keep the number they got first, across projects and after their
// windows close; a label shown twice is listed once; no label is no window.
TEST_F(Activity, WindowsAreNumberedOnceForTheProcess) {
  auto p = open("w", "pw", "Windows");
  auto q = open("x", "px", "Other");
  ASSERT_TRUE(p && q);
  int64_t late = windowNo("activity-late");
  auto r1 = p->View.ShownIn("activity-late");
  auto r2 = q->View.ShownIn("activity-early");
  auto r3 = p->View.ShownIn("activity-early");
  auto r4 = p->View.ShownIn("activity-early");
  auto r5 = p->View.ShownIn("");
  int64_t early = windowNo("activity-early");
  EXPECT_GT(early, late);
  auto list = windowList(*p);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].label, "activity-late");
  EXPECT_EQ(list[0].n, late);
  EXPECT_EQ(list[1].label, "activity-early");
  EXPECT_EQ(list[1].n, early);
  r3();
  EXPECT_EQ(windowList(*p).size(), 2u);
  r4();
  r1();
  r5();
  EXPECT_TRUE(windowList(*p).empty());
  EXPECT_EQ(windowNo("activity-late"), late);
  EXPECT_EQ(windowList(*q)[0].n, early);
  r2();
}

}  // namespace
}  // namespace tulvo::server
