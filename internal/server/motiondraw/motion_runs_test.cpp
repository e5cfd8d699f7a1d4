// The shared drawing runs over a stand-in renderer that stalls, holds or
// never finishes as the test asks, with the time limits shortened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "internal/motion/hash.h"
#include "internal/osproc/procs_test.h"
#include "internal/server/motiondraw/motion_draw_fixture_test.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/motiondraw/port.h"
#include "internal/testdir/scoped_env.h"

namespace tulvo::motiondraw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::IsEmpty;
using ::testing::StartsWith;

struct Runs : testing::DrawFixture {
  testdir::ScopedEnv chrome{"TULVO_MOTION_CHROME", "/usr/bin/chromium"};
  std::string tl, name, work;
  void SetUp() override {
    DrawFixture::SetUp();
    if (HasFatalFailure()) return;
    h.MotionScript =
        std::string(TULVO_SOURCE_DIR) + "/internal/server/motiondraw/testdata/drawing_renderer.mjs";
    h.Near.Motions = Port();
    auto made = e->NewTimelineAs("Cut", "", 64, 36, 25);
    ASSERT_TRUE(made) << made.error().message();
    tl = (*made)->id;
    name = composition("box", testing::boxPage("#f00"));
    work = dir() + "/cache/motion/work";
    // Made here because act writes into the folder before any drawing has had a reason to create
    // it.
    fs::create_directories(work);
    std::ofstream(tmp / "frame.png") << "png";
  }
  void TearDown() override {
    DrawFixture::TearDown();
    // The limits belong to the whole process, so shortened ones would reach the tests that follow.
    SetDrawLimits({});
  }
  // What the renderer is to do; the runs so far are forgotten.
  void act(nlohmann::json what) {
    for (const auto& f : fs::directory_iterator(work))
      if (f.path().filename().string().starts_with("run-")) fs::remove(f.path());
    // Every order names this small file as the picture. Its content is no real PNG, which is
    // enough where only the presence of frame files counts.
    what["png"] = tmp / "frame.png";
    std::ofstream(work + "/act.json") << what.dump();
  }
  int runs() const {
    int n = 0;
    for (const auto& f : fs::directory_iterator(work))
      n += f.path().filename().string().starts_with("run-");
    return n;
  }
  pid_t pidOf(int run) const {
    std::ifstream in(work + "/run-" + std::to_string(run));
    pid_t pid = 0;
    in >> pid;
    return pid;
  }
  Mspec spec(int64_t frames) {
    auto made =
        MotionSpec(p->View, *e->Get(tl)->timeline, engine::Motion{.name = name}, "", frames, "");
    EXPECT_TRUE(made) << made.error().message();
    return made ? *made : Mspec{};
  }
};

TEST_F(Runs, AStalledRendererIsRunOnceMoreAndASecondStallIsTheError) {
  // Long enough for Node to start on a loaded machine.
  SetDrawLimits({.stall = 3s});
  act({{"stalls", 1}});
  const Mspec once = spec(6);
  auto drawn = MotionAll(p->View, {}, once);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_TRUE(motionComplete(once));
  // One start that stalled and one that drew everything.
  EXPECT_EQ(runs(), 2);
  EXPECT_THAT(osproc::leftInGroup(pidOf(1)), IsEmpty()) << "the stalled renderer is gone";

  act({{"stalls", 2}});
  // Another length gives a cache folder of its own. With 6 frames again, all would be there
  // already and no renderer would run.
  const Mspec twice = spec(7);
  auto all = MotionAll(p->View, {}, twice);
  ASSERT_FALSE(all);
  EXPECT_TRUE(motionrender::Stalled(all.error()));
  EXPECT_THAT(all.error().message(),
              StartsWith("a motion draw stalled: the motion clip " + name + " drew nothing new"));
  EXPECT_EQ(runs(), 2) << "no third try";
  EXPECT_EQ(countFrames(twice), 0);
}

TEST_F(Runs, CallersOfOneClipShareOneDrawingAndAFarFrameGetsItsOwn) {
  act({{"hold", 1500}});
  const Mspec s = spec(30);
  // Both callers need a thread each, since MotionAll blocks until the drawing ends. The hold keeps
  // the first run going while the second caller arrives and joins it.
  auto first = std::async(std::launch::async, [&] { return MotionAll(p->View, {}, s); });
  auto second = std::async(std::launch::async, [&] { return MotionAll(p->View, {}, s); });
  for (auto* caller : {&first, &second})
    if (auto st = caller->get(); !st) ADD_FAILURE() << st.error().message();
  EXPECT_EQ(runs(), 1);
  EXPECT_TRUE(MotionAll(p->View, {}, s));
  EXPECT_EQ(runs(), 1) << "all frames are there: nothing runs";

  // The far frame's own job looks for its frame before it draws: the whole
  // drawing holds long enough that it cannot have drawn it first.
  struct Case {
    int64_t frame;
    int runs;
    int hold;
  } cases[] = {{12, 1, 300}, {13, 2, 1500}};
  // Frame 12 is the last that waits for the whole drawing, and 13 the first with a job of its own,
  // hence one start and two. The lengths 52 and 53 are new to this test, so neither finds frames
  // in the cache.
  for (const Case& c : cases) {
    act({{"hold", c.hold}});
    const Mspec fresh = spec(40 + c.frame);
    auto file = MotionFrameFile(p->View, {}, fresh, c.frame);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(*file, motion::Frame(fresh.Cache, c.frame));
    // The file may be there while a renderer is still at work. Waiting makes the count final and
    // keeps a late run from writing into the next case.
    WaitRuns();
    EXPECT_EQ(runs(), c.runs) << "frame " << c.frame;
  }
}

TEST_F(Runs, ADrawingEndsAtItsOwnLimitAndAFrameRequestAtItsOwn) {
  SetDrawLimits({.task = 4s, .frame = 1s});
  act({{"talk", true}});
  const Mspec s = spec(5);
  // The route refuses a len of 5 unless a clip is that long, and MotionAll, called directly, needs
  // none.
  layMotion(tl, name, 0, 5);
  const auto start = std::chrono::steady_clock::now();
  auto got =
      get("/api/motion/frame?tl=" + tl + "&f=2&m=" +
          testing::b64url(nlohmann::json({{"motion", {{"name", name}}}, {"len", 5}}).dump()));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got.result_int(), 500) << got.body();
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 4s) << "the request does not wait for the drawing's own limit";

  // The drawing goes on after the request gave up, and the next caller joins it.
  auto all = MotionAll(p->View, {}, s);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().message(), "the motion clip " + name +
                                       " did not finish drawing in time (0 of 5 frames drawn): "
                                       "context canceled");
  EXPECT_EQ(runs(), 1);
  EXPECT_THAT(osproc::leftInGroup(pidOf(1)), IsEmpty());
}

}  // namespace
}  // namespace tulvo::motiondraw
