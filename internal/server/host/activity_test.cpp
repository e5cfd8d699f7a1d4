/*
 * Checks the titles, state words, JSON, window numbers, feed and focus of the activity summary on
 * a host with projects opened for the test. The fixture puts settable work behind the projects: a
 * test writes counts and runs through work and reads the outcome from Brief or Summary. The feed
 * runs on a thread of its own and is read through a subscription, with time limits. Window numbers
 * last for the whole process, so tests compare them with each other and not with fixed values.
 */
#include "internal/server/host/activity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/host/working_fixture_test.h"

namespace tulvo::server {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::work;

struct Activity : testing::HostFixture {
  void SetUp() override {
    // Comes before the base SetUp, and so before a test opens its projects.
    testing::withSetWork(h);
    HostFixture::SetUp();
  }
};

TEST(RunTitle, IsTheFirstLineTrimmedAndCutAtSixtyCharacters) {
  const std::string e = "\u00e9";  // two bytes, one character
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string prompt, title;
  };
  // An empty first line gives an empty title; later lines do not stand in for it. The é cases tell
  // characters from bytes: 61 of them are 122 bytes and are cut after 59 characters, or 118 bytes.
  // In the last case the 80 letters after the line break play no part in the length.
  const std::vector<Case> cases{
      {"  Tighten the intro  \nand the end", "Tighten the intro"},
      {"\nTighten it", ""},
      {std::string(60, 'a'), std::string(60, 'a')},
      {std::string(61, 'a'), std::string(59, 'a') + "…"},
      {times(e, 61), times(e, 59) + "…"},
      {times(e, 60) + "\n" + std::string(80, 'b'), times(e, 60)},
  };
  for (const auto& c : cases) EXPECT_EQ(RunTitle(c.prompt), c.title) << c.prompt;
}

// The id doubles as the thread; waiting is what makes a turn count in needs.
OpenRun running(std::string id, bool waiting = false, std::string timeline = "") {
  return {.id = id,
          .thread = id,
          .title = "Cut",
          .status = "running",
          .waiting = waiting,
          .timeline = std::move(timeline)};
}

TEST_F(Activity, StateWordFollowsWhatRunsThenWhatEndedUnseen) {
  auto p = open("one", "ab", "One");
  ASSERT_TRUE(p);
  struct Case {
    Working counts;
    std::vector<OpenRun> runs;
    ProjectState unseen;
    std::string state;
    int64_t needs = 0;
  };
  // Most cases set a weaker sign beside the stronger one: three renders with a running turn are
  // still "working", and one waiting turn outranks an import, a second turn and an unseen "done".
  const std::vector<Case> cases{
      {{}, {}, ProjectState::none, "idle"},
      {{}, {}, ProjectState::done, "done"},
      {{}, {}, ProjectState::failed, "failed"},
      {{}, {running("r1")}, ProjectState::none, "working"},
      {{.imports = 2}, {}, ProjectState::done, "working"},
      {{.renders = 1}, {}, ProjectState::failed, "rendering"},
      {{.renders = 3}, {running("r1")}, ProjectState::none, "working"},
      {{.imports = 1}, {running("r1"), running("r2", true)}, ProjectState::done, "needs", 1},
  };
  for (const auto& c : cases) {
    // The same project serves all cases, so each one sets all three inputs and nothing carries
    // over.
    work(*p).counts = c.counts;
    work(*p).running = c.runs;
    p->Unseen = c.unseen;
    OpenProject o = Brief(*p);
    SCOPED_TRACE(c.state);
    EXPECT_EQ(o.state, c.state);
    EXPECT_EQ(o.turns, int64_t(c.runs.size()));
    EXPECT_EQ(o.renders, c.counts.renders);
    EXPECT_EQ(o.imports, c.counts.imports);
    EXPECT_EQ(o.needs, c.needs);
  }
}

// A running turn names the timeline it works on while the engine has it;
// the highest progress of the running renders is the render key.
TEST_F(Activity, RunsCarryTheirTimelinesNameAndRendersTheirProgress) {
  auto p = open("busy", "pb", "Busy");
  ASSERT_TRUE(p);
  const std::string tl = p->View.CurrentTimeline();
  ASSERT_FALSE(tl.empty());
  // The engine has no timeline "gone", so r2's timeline_name is empty and its key is left out
  // below, as is its false waiting.
  work(*p).running = {running("r1", true, tl), running("r2", false, "gone")};
  work(*p).counts = {.renders = 2, .render = 0.25};
  auto j = json::parse(jsonform::toJSON(Brief(*p)));
  EXPECT_EQ(j["render"], 0.25);
  EXPECT_EQ(j["needs"], 1);
  EXPECT_EQ(j["runs"], json::parse(R"([
      {"id":"r1","thread":"r1","title":"Cut","status":"running","waiting":true,
       "timeline":")" + tl + R"(","timeline_name":"Timeline 1"},
      {"id":"r2","thread":"r2","title":"Cut","status":"running","timeline":"gone"}])"));
}

// Key order, false and zero keys left out, empty lists as [].
TEST_F(Activity, BriefJSONOfAQuietProject) {
  auto p = open("quiet", "ab", "Quiet");
  ASSERT_TRUE(p);
  // Compared as text, because parsing into json would lose the key order.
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

  // Affects projects opened from here on. Brief then skips the services' part, so the counts stay
  // zero and the state is "idle".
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
  // Numbered first although it sorts after "activity-early" by name, so the list below shows that
  // the order follows the numbers and not the labels.
  int64_t late = windowNo("activity-late");
  auto r1 = p->View.ShownIn("activity-late");
  auto r2 = q->View.ShownIn("activity-early");
  auto r3 = p->View.ShownIn("activity-early");
  // The second showing of the same label in p: releasing r3 alone must leave the window listed,
  // and only r4 takes it off.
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
  // The other project still shows its window; the releases in p did not touch it.
  EXPECT_EQ(windowList(*q)[0].n, early);
  r2();
}

// After a poke the feed sends the summary only when it differs from what
// the feed last sent; the projects message goes out at once and leaves
// that memory alone.
TEST_F(Activity, TheFeedSendsOnlyWhatChanged) {
  auto p = open("feed", "pf", "Feed");
  ASSERT_TRUE(p);
  auto [q, end] = h.AppSubs.Subscribe();
  // A jthread is asked to stop and joined when the test is left, also by a failed assertion, so
  // the feed does not outlive the host.
  std::jthread feed([this](std::stop_token stop) { activityFeed(h, stop); });
  auto next = [&q](std::chrono::milliseconds within) {
    std::string m;
    return q->Next(m, within) ? m : std::string();
  };
  h.Activity->Send();
  const std::string first = next(2s);
  EXPECT_TRUE(first.starts_with(R"({"type":"activity","open":[{"id":"pf","name":"Feed",)"))
      << first;
  // The second poke falls within the 250 ms the feed gathers after the first. The 800 ms below
  // leave room for two such looks, and neither may send, as the summary is the same.
  h.Activity->Send();
  std::this_thread::sleep_for(100ms);
  h.Activity->Send();
  EXPECT_EQ(next(800ms), "") << "nothing changed";

  Changed(h);
  // Changed emits on this thread, so the message is already there and needs no waiting.
  EXPECT_EQ(next(0ms), R"({"type":"projects","open":)" + jsonform::toJSON(Summary(h)) + "}");
  h.Activity->Send();
  // Had the projects message altered what the feed remembers, this poke could send the same
  // summary again.
  EXPECT_EQ(next(800ms), "");

  p->Parked = true;
  // Longer than one 100 ms stop look and a 250 ms gather together, so a feed that looked without a
  // poke would show here.
  EXPECT_EQ(next(400ms), "") << "parking alone sends nothing";
  h.Activity->Send();
  auto parked = json::parse(next(2s));
  EXPECT_EQ(parked["type"], "activity");
  EXPECT_EQ(parked["open"][0]["parked"], true);
  p->Parked = false;
  end();
}

TEST_F(Activity, FocusShowsTheProjectAndSeesWhatEndedUnseen) {
  auto a = open("a", "pa", "Alpha");
  auto b = open("b", "pb", "Bravo");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(h.Reg.Shown(), b);
  // Takes up a poke that opening the projects may have left, so that the later checks see only
  // what Focus sends.
  h.Activity->Wait(0ms);
  Focus(h, *a);
  EXPECT_EQ(h.Reg.Shown(), a);
  EXPECT_FALSE(h.Activity->Wait(0ms)) << "nothing was unseen";

  // Now there is an outcome to clear: Focus must reset it and poke the feed, and the state falls
  // back to "idle".
  b->Unseen = ProjectState::failed;
  Focus(h, *b);
  EXPECT_EQ(h.Reg.Shown(), b);
  EXPECT_EQ(b->Unseen.load(), ProjectState::none);
  EXPECT_TRUE(h.Activity->Wait(0ms));
  EXPECT_EQ(Brief(*b).state, "idle");

  // The project-less view has an empty id, at which Focus returns before it changes what is shown.
  Focus(h, *h.Reg.None);
  EXPECT_EQ(h.Reg.Shown(), b) << "the project-less view is never shown";
}

}  // namespace
}  // namespace tulvo::server
