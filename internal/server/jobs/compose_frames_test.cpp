#include "internal/server/jobs/compose_frames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "internal/server/jobs/render_fixture_test.h"
#include "internal/server/picture/comp.h"

namespace tulvo::jobs {
namespace {

using ::testing::ElementsAre;

class ComposeFrames : public testing::RenderProject {
 protected:
  picture::CompOpts opts() const {
    picture::CompOpts o;
    o.W = testing::kW;
    o.H = testing::kH;
    o.FPS = 25;
    o.Dir = dir.path;
    o.Stream = true;
    return o;
  }
  server::Server S() { return server::Server{&host, &proj}; }
  Plan plan = *planOf(*PresetFor("h264"), nullptr);
};

TEST_F(ComposeFrames, HandsEachFrameInOrderAsTheCompositorDrawsIt) {
  std::vector<int64_t> seen;
  std::vector<std::vector<uint8_t>> got;
  ASSERT_TRUE(composeFrames({}, S(), eng, tl, plan, 10, 16, opts(),
                            [&](int64_t f, std::span<const uint8_t> bytes) -> errs::Status {
                              seen.push_back(f);
                              got.emplace_back(bytes.begin(), bytes.end());
                              return {};
                            }));
  EXPECT_THAT(seen, ElementsAre(10, 11, 12, 13, 14, 15));
  // Each frame drawn alone, out of order, by a compositor of its own: the
  // counter of the test picture catches a frame lost, doubled or shifted.
  for (size_t i : {size_t(3), size_t(0), size_t(5)}) {
    auto comp = picture::NewComp(S(), eng, tl, opts());
    auto canvas = comp->Frame({}, seen[i]);
    ASSERT_TRUE(canvas) << canvas.error().message();
    std::vector<uint8_t> want(got[i].size());
    plan.WriteFrame(*canvas, nullptr, testing::kW, testing::kH, want);
    EXPECT_EQ(got[i], want) << "frame " << seen[i];
  }
  EXPECT_NE(got[0], got[1]);
}

TEST_F(ComposeFrames, TheSinksErrorEndsIt) {
  std::vector<int64_t> seen;
  auto st = composeFrames({}, S(), eng, tl, plan, 0, 20, opts(),
                          [&](int64_t f, std::span<const uint8_t>) -> errs::Status {
                            seen.push_back(f);
                            if (f == 3) return errs::Error("write ffmpeg: broken pipe");
                            return {};
                          });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "write ffmpeg: broken pipe");
  EXPECT_THAT(seen, ElementsAre(0, 1, 2, 3));
  EXPECT_EQ(testing::FFmpegChildren(), 0);
}

TEST_F(ComposeFrames, AStopEndsItCancelled) {
  std::stop_source stop;
  int frames = 0;
  auto st = composeFrames(stop.get_token(), S(), eng, tl, plan, 0, 20, opts(),
                          [&](int64_t, std::span<const uint8_t>) -> errs::Status {
                            if (++frames == 2) stop.request_stop();
                            return {};
                          });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind(), errs::Kind::cancelled);
  EXPECT_EQ(frames, 2);
}

}  // namespace
}  // namespace tulvo::jobs
