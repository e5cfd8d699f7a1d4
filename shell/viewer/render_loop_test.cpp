#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "shell/viewer/view_file_fixture_test.h"
#include "shell/viewer/viewer_draw.h"
#include "shell/viewer/viewers.h"

namespace tulvo::shell {
namespace {

using namespace std::chrono_literals;

// An image alone, as a window's layer would get it.
class Headless : public ViewerTarget {
 public:
  std::vector<ViewFormat> Formats() const override { return {ViewFormat::Bgra8Unorm}; }
  errs::Status Present(std::span<const uint8_t> pixels, uint32_t w, uint32_t h) override {
    std::lock_guard l(mu);
    last.assign(pixels.begin(), pixels.end());
    lw = w, lh = h;
    return {};
  }
  std::mutex mu;
  std::vector<uint8_t> last;
  uint32_t lw = 0, lh = 0;
};

// The frame put in the draw's room, then drawn.
errs::Result<std::span<const uint8_t>> drawFrame(ViewerDraw& draw,
                                                 const std::vector<uint8_t>& frame, uint32_t sw,
                                                 uint32_t sh, bool pq) {
  auto room = draw.FrameRoom(frame.size());
  if (!room) return room.error();
  std::copy(frame.begin(), frame.end(), room->begin());
  return draw.Draw(sw, sh, pq);
}

uint64_t waitPresented(Viewer& v, uint64_t n) {
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard l(v.mu);
      if (v.state.presented >= n || !v.state.error.empty()) return v.state.presented;
    }
    std::this_thread::sleep_for(5ms);
  }
  std::lock_guard l(v.mu);
  return v.state.presented;
}

uint64_t presentedAfterAWhile(Viewer& v) {
  std::this_thread::sleep_for(80ms);
  std::lock_guard l(v.mu);
  return v.state.presented;
}

TEST(ViewerDraw, FitsTheFrameWholeAndCentred) {
  auto gpu = viewer_gpu();
  ASSERT_TRUE(gpu) << gpu.error().message();
  auto draw = ViewerDraw::Make(*gpu, ViewFormat::Bgra8Unorm);
  ASSERT_TRUE(draw) << draw.error().message();
  // 35 × 18 on 100 × 100: scaled by 100/35, 51.43 rows tall from row 24.29.
  const uint32_t sw = 35, sh = 18;
  std::vector<uint8_t> frame(sw * sh * 6);
  for (uint32_t y = 0; y < sh; ++y)
    for (uint32_t x = 0; x < sw; ++x)
      for (int k = 0; k < 3; ++k) {
        const uint16_t v = ColourBar(x, sw)[k];
        frame[(y * sw + x) * 6 + 2 * k] = uint8_t(v),
                                     frame[(y * sw + x) * 6 + 2 * k + 1] = uint8_t(v >> 8);
      }
  ASSERT_TRUE((*draw)->Configure(100, 100));
  auto px = drawFrame(**draw, frame, sw, sh, false);
  ASSERT_TRUE(px) << px.error().message();
  ASSERT_EQ(px->size(), 100u * 100 * 4);
  auto at = [&](int x, int y) {
    const uint8_t* p = px->data() + (y * 100 + x) * 4;
    return std::array<int, 4>{p[2], p[1], p[0], p[3]};  // as RGBA
  };
  EXPECT_EQ(at(50, 23), (std::array<int, 4>{0, 0, 0, 255})) << "black above";
  EXPECT_EQ(at(50, 76), (std::array<int, 4>{0, 0, 0, 255})) << "black below";
  // Each bar is 5 frame pixels, 14.3 drawn: the middle of each is pure.
  for (int bar = 0; bar < 7; ++bar) {
    const auto want = ColourBar(uint32_t(bar * 5 + 2), sw);
    const auto got = at(int((bar * 5 + 2.5) * 100 / 35.0), 50);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(got[k], want[k] >> 8) << "bar " << bar << " channel " << k;
  }
  EXPECT_EQ(at(50, 25)[3], 255);
  // A larger target filters between frame pixels: a bar's edge is a blend.
  const auto edge = at(int(5 * 100 / 35.0), 50);
  EXPECT_GT(edge[2], 0);
  EXPECT_LT(edge[2], 255);
}

TEST(ViewerDraw, DrawsAFrameOfTheTargetsSizePixelForPixel) {
  auto gpu = viewer_gpu();
  ASSERT_TRUE(gpu) << gpu.error().message();
  auto draw = ViewerDraw::Make(*gpu, ViewFormat::Bgra8Unorm);
  ASSERT_TRUE(draw);
  // An odd width: pixels start in either half of the shader's words.
  const uint32_t w = 33, h = 7;
  auto sample = [](uint32_t x, uint32_t y, int k) {
    return uint16_t((x * 1987 + y * 7919 + k * 21011) % 65536);
  };
  std::vector<uint8_t> frame(w * h * 6);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) {
        const uint16_t v = sample(x, y, k);
        frame[(y * w + x) * 6 + 2 * k] = uint8_t(v),
                                    frame[(y * w + x) * 6 + 2 * k + 1] = uint8_t(v >> 8);
      }
  ASSERT_TRUE((*draw)->Configure(w, h));
  auto px = drawFrame(**draw, frame, w, h, false);
  ASSERT_TRUE(px) << px.error().message();
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) {
        const int want = int(std::lround(sample(x, y, k) * 255.0 / 65535));
        EXPECT_NEAR((*px)[(y * w + x) * 4 + 2 - k], want, 1) << x << "," << y << " channel " << k;
      }
  // A room of another size is no frame of this one.
  ASSERT_TRUE((*draw)->FrameRoom(10));
  EXPECT_FALSE((*draw)->Draw(w, h, false));
}

TEST(ViewerDraw, PqFramesAreShownAsSdr) {
  auto gpu = viewer_gpu();
  ASSERT_TRUE(gpu) << gpu.error().message();
  auto draw = ViewerDraw::Make(*gpu, ViewFormat::Bgra8Unorm);
  ASSERT_TRUE(draw);
  ASSERT_TRUE((*draw)->Configure(16, 16));
  // PQ 0.58 is about 203 cd/m²: white; PQ 1.0 clips to white too.
  struct Case {
    uint16_t pq;
    int lo, hi;
  };
  for (const Case& c : {Case{38011, 250, 255}, Case{65535, 255, 255}, Case{0, 0, 0}}) {
    std::vector<uint8_t> frame(16 * 16 * 6);
    for (size_t i = 0; i < frame.size(); i += 2)
      frame[i] = uint8_t(c.pq), frame[i + 1] = uint8_t(c.pq >> 8);
    auto px = drawFrame(**draw, frame, 16, 16, true);
    ASSERT_TRUE(px);
    EXPECT_GE((*px)[8 * 64 + 32 + 1], c.lo) << c.pq;
    EXPECT_LE((*px)[8 * 64 + 32 + 1], c.hi) << c.pq;
  }
}

TEST(ViewerRenderLoop, PresentsTheAskedFrameAndWritesItBack) {
  TestViewFile f(64, 36);
  f.Write32(24, 1);
  auto file = ViewFile::Open(f.Path());
  ASSERT_TRUE(file);
  auto v = std::make_shared<Viewer>();
  auto target = std::make_shared<Headless>();
  std::thread loop(viewer_render_loop, v, target);
  v->attach(*file);
  v->show(1, 5, 0);
  f.Put(0, 5, 1, [](uint32_t x, uint32_t) { return ColourBar(x, 64); });
  // w = h = 0 draws at 1 × 1.
  ASSERT_EQ(waitPresented(*v, 1), 1u) << v->state.error;
  EXPECT_EQ(target->lw, 1u);
  EXPECT_EQ(f.Read32(28), 5u);

  v->place(0, 0, 32, 18, 2, true);
  ASSERT_EQ(waitPresented(*v, 2), 2u);
  EXPECT_EQ(target->lw, 64u);
  EXPECT_EQ(target->lh, 36u);

  // The same ask again wakes the thread but draws nothing new; an ask of
  // a slot being written waits for the whole frame.
  v->show(1, 5, 0);
  const uint32_t seq = f.Read32(64 + 32);
  f.Write32(64 + 32 + 4, 6), f.Write32(64 + 32 + 8, 1), f.Write32(64 + 32, seq + 1);
  v->show(1, 6, 0);
  EXPECT_EQ(presentedAfterAWhile(*v), 2u);
  // The backend began generation 2 meanwhile: shown, not written back.
  f.Write32(24, 2);
  f.Put(1, 6, 1, [](uint32_t, uint32_t) { return std::array<uint16_t, 3>{0, 0, 0}; });
  EXPECT_EQ(waitPresented(*v, 3), 3u);
  EXPECT_EQ(f.Read32(28), 5u);
  {
    std::lock_guard l(target->mu);
    EXPECT_EQ(target->last[0], 0);
  }
  // Beyond 8192 drawing pixels nothing is drawn.
  v->place(0, 0, 5000, 18, 2, true);
  v->show(2, 6, 0);
  f.Put(2, 6, 2, [](uint32_t x, uint32_t) { return ColourBar(x, 64); });
  EXPECT_EQ(presentedAfterAWhile(*v), 3u);
  v->close();
  loop.join();
  EXPECT_EQ(v->state.error, "");
}

}  // namespace
}  // namespace tulvo::shell
