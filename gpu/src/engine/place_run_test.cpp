// Layers of neither nodes nor matte, their pictures read in place, are laid
// in runs, one pass over each box the same layers reach; they must give the
// bytes that one pass a layer gives, and RunRegions must cover each quad a
// layer reaches exactly once, with those layers.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "gpu/src/engine/engine_test.h"
#include "gpu/src/engine/frame_test.h"
#include "gpu/src/engine/render_engine.h"
#include "gpu/src/engine/run_regions.h"

namespace tulvo::gpu {
namespace {

using testing::floatLayer;
using testing::narrowEngine;
using testing::PH;
using testing::picture;
using testing::PW;
using testing::SharedFile;
using testing::straight;
using testing::testEngine;

constexpr std::uint64_t bgAt = 0, floatAt = 20480, bytesAt = 24576, out = 28672, fileSize = 65536;
// Layer k of a stack on a W × H frame: float and 8-bit pictures in turn,
// each somewhere else, scaled or turned, its rectangle the box it lands in.
wireLayer stacked(std::uint32_t k, std::uint32_t W, std::uint32_t H) {
  const bool bytes = k % 2 == 1;
  const double cx = 6 + double(k * 7 % (W - 8)), cy = 5 + double(k * 5 % (H - 6));
  wireLayer l{
      .pic = {.off = bytes ? bytesAt : floatAt, .w = PW, .h = PH, .fmt = bytes ? "rgba8" : "f32"},
      .crop = {0, 0, 1, 1},
      .xs = {wireXf{.w = 12 + k % 3 * 4.5,
                    .h = 9 + k % 2 * 3.25,
                    .cx = cx + 0.3,
                    .cy = cy - 0.2,
                    .rot = k % 3 == 2 ? 21.0 : 0.0}},
      .af = 1};
  const std::uint32_t x0 = std::uint32_t(std::max(0.0, cx - 12)),
                      y0 = std::uint32_t(std::max(0.0, cy - 10));
  l.rect = {x0, y0, std::min(W, std::uint32_t(cx + 12)), std::min(H, std::uint32_t(cy + 10))};
  return l;
}

struct Case {
  const char* name;
  std::uint32_t layers;
  std::function<void(std::uint32_t k, wireLayer&)> set;
};

const Case cases[] = {
    {"one layer", 1, [](std::uint32_t, wireLayer&) {}},
    {"two layers", 2, [](std::uint32_t, wireLayer&) {}},
    {"more layers than a pass holds", 7, [](std::uint32_t, wireLayer&) {}},
    {"odd blend modes and opacity", 5,
     [](std::uint32_t k, wireLayer& l) {
       l.mode = 1 + 2 * k;
       l.af = 0.35f + 0.12f * float(k);
     }},
    {"even blend modes and opacity", 4,
     [](std::uint32_t k, wireLayer& l) {
       l.mode = 2 + 2 * k;
       l.af = 0.9f - 0.15f * float(k);
     }},
    {"cut short of their pictures", 4,
     [](std::uint32_t, wireLayer& l) {
       l.rect[0] += 3;
       l.rect[3] -= 2;
     }},
    {"cropped, graded and placed twice", 3,
     [](std::uint32_t k, wireLayer& l) {
       l.crop = {0.1, 0.15, 0.85, 0.9};
       if (k != 1)
         l.grade =
             wireGrade{.m = {1.2, 0.1, 0, 0.02, 0, 0.9, 0.1, 0, 0.1, 0, 1.1, -0.03}, .mix = 1};
       if (k == 2) {
         l.xs.push_back(l.xs[0]);
         l.xs[1].cx += 2.5;
       }
     }},
    {"one of them off the canvas", 3,
     [](std::uint32_t k, wireLayer& l) {
       if (k == 1) l.rect = {500, 500, 600, 600};
     }},
};

// The frame drawn, and the bytes at `out`, with runs or without.
std::vector<std::uint8_t> drawn(RenderEngine& engine, SharedFile& shm, const wire& rq,
                                std::size_t length, bool runs) {
  shm.put(out, std::vector<std::uint8_t>(length + 64, 0xAB));
  engine.UseRuns(runs);
  auto done = engine.frame(rq);
  engine.UseRuns(true);
  EXPECT_TRUE(done) << done.error().message();
  std::vector<std::uint8_t> bytes = shm.bytes();
  EXPECT_EQ(bytes[out + length], 0xAB) << "the result runs past its end";
  return {bytes.begin() + out, bytes.begin() + out + length};
}

// A case a test: each builds pipelines of its own, so they run side by side.
class PlaceRunCase : public ::testing::TestWithParam<std::size_t> {};
INSTANTIATE_TEST_SUITE_P(Cases, PlaceRunCase, ::testing::Range(std::size_t{0}, std::size(cases)));

TEST_P(PlaceRunCase, DrawsAsOnePassALayer) {
  const Case& c = cases[GetParam()];
  SharedFile shm(fileSize);
  shm.put(floatAt, picture());
  shm.put(bytesAt, straight());
  // 36 wide: rows of whole quads; 37: a quad across rows, no runs.
  for (auto [W, H] : {std::pair{36u, 23u}, std::pair{37u, 23u}}) {
    std::vector<float> bg;
    for (std::uint32_t i = 0; i < W * H; ++i) {
      float a = i % 7 == 0 ? 0.0f : 0.8f;
      bg.insert(bg.end(), {a * float(i % W) / W, a * 0.4f, a * float(i / W) / H, a});
    }
    shm.put(bgAt, bg);
    for (bool cover : {false, true})
      for (bool over : {true, false}) {
        SCOPED_TRACE(::testing::Message()
                     << c.name << ", " << W << "×" << H << (cover ? ", covered" : "")
                     << (over ? ", over a background" : ""));
        wire rq{.shm = shm.path(), .w = W, .h = H, .cover = cover, .out = out};
        if (over) rq.layers.push_back(floatLayer(bgAt, W, H));
        for (std::uint32_t k = 0; k < c.layers; ++k) {
          rq.layers.push_back(stacked(k, W, H));
          c.set(k, rq.layers.back());
        }
        const std::size_t length = std::size_t{W} * H * (cover ? 16 : 12);
        RenderEngine& engine = testEngine();
        const std::vector<std::uint8_t> apart = drawn(engine, shm, rq, length, false);
        const std::uint64_t before = engine.Runs();
        const std::vector<std::uint8_t> together = drawn(engine, shm, rq, length, true);
        EXPECT_EQ(together, apart);
        const bool runs = W % 4 == 0 && rq.layers.size() >= 2;
        EXPECT_EQ(engine.Runs() > before, runs);
        // Stored as 32-bit words the same.
        if (runs && c.layers == 2) {
          EXPECT_EQ(drawn(narrowEngine(), shm, rq, length, true), together);
        }
      }
  }
}

// A layer placed once, upright, is drawn only where its picture lands (not
// over all of its rectangle, which keeps a pixel to spare): just as when the
// same placement is given twice, which keeps the rectangle whole.
TEST(PlaceRun, OneUprightPlacementDrawnWhereverItLands) {
  constexpr std::uint32_t W = 40, H = 24;
  const struct {
    const char* name;
    wireXf x;
    std::array<double, 4> crop;
  } cases[] = {
      {"halved onto a quarter", {.w = PW / 2.0, .h = PH / 2.0, .cx = 4, .cy = 3}, {0, 0, 1, 1}},
      {"scaled at a fraction of a pixel",
       {.w = 13.3, .h = 7.7, .cx = 20.4, .cy = 11.85},
       {0, 0, 1, 1}},
      {"enlarged past the canvas's edge", {.w = 37, .h = 29, .cx = 30.5, .cy = 8}, {0, 0, 1, 1}},
      {"pixel for pixel", {.w = PW, .h = PH, .cx = 17, .cy = 9}, {0, 0, 1, 1}},
      {"cropped at pixel centres",
       {.w = PW, .h = PH, .cx = 17.5, .cy = 9},
       {0.25, 0.125, 0.75, 0.875}},
      {"cropped and scaled", {.w = 21, .h = 10, .cx = 19.5, .cy = 12.25}, {0.1, 0.3, 0.8, 0.95}},
  };
  SharedFile shm(fileSize);
  shm.put(floatAt, picture());
  shm.put(bytesAt, straight());
  std::vector<float> bg;
  for (std::uint32_t i = 0; i < W * H; ++i) bg.insert(bg.end(), {0.2f, 0.5f, 0.1f, 1});
  shm.put(bgAt, bg);
  RenderEngine& engine = testEngine();
  for (const auto& c : cases)
    for (const char* fmt : {"f32", "rgba8"}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << fmt);
      wireLayer once{
          .pic = {.off = fmt[0] == 'f' ? floatAt : bytesAt, .w = PW, .h = PH, .fmt = fmt},
          .rect = {0, 0, W, H},
          .crop = c.crop,
          .xs = {c.x},
          .af = 1};
      wireLayer twice = once;
      twice.xs.push_back(c.x);
      const std::size_t length = std::size_t{W} * H * 12;
      for (bool runs : {true, false}) {
        wire rq{.shm = shm.path(), .w = W, .h = H, .out = out};
        rq.layers = {floatLayer(bgAt, W, H), once};
        const std::vector<std::uint8_t> got = drawn(engine, shm, rq, length, runs);
        rq.layers.back() = twice;
        EXPECT_EQ(got, drawn(engine, shm, rq, length, runs)) << (runs ? "in a run" : "alone");
      }
    }
}

// Quarters halved over a background, each rectangle with its pixel to
// spare, are laid in one pass a quarter.
TEST(PlaceRun, QuartersOverABackgroundOnePassEach) {
  constexpr std::uint32_t W = 2 * PW, H = 2 * PH;
  SharedFile shm(fileSize);
  shm.put(bytesAt, straight());
  std::vector<float> bg(std::size_t{W} * H * 4, 0.5f);
  shm.put(bgAt, bg);
  wire rq{.shm = shm.path(), .w = W, .h = H, .out = out};
  rq.layers.push_back(floatLayer(bgAt, W, H));
  for (std::uint32_t k = 0; k < 4; ++k) {
    const std::uint32_t x0 = k % 2 * PW, y0 = k / 2 * PH;
    rq.layers.push_back(
        wireLayer{.pic = {.off = bytesAt, .w = PW, .h = PH, .fmt = "rgba8"},
                  .rect = {x0, y0, std::min(W, x0 + PW + 1), std::min(H, y0 + PH + 1)},
                  .crop = {0, 0, 1, 1},
                  .xs = {wireXf{.w = PW, .h = PH, .cx = x0 + PW / 2.0, .cy = y0 + PH / 2.0}},
                  .af = 1});
    // Enlarged from a picture of half the size: filtered.
    rq.layers.back().pic.w = PW / 2;
    rq.layers.back().pic.h = PH / 2;
  }
  RenderEngine& engine = testEngine();
  const std::size_t length = std::size_t{W} * H * 12;
  const std::vector<std::uint8_t> apart = drawn(engine, shm, rq, length, false);
  const std::uint64_t before = engine.Runs();
  EXPECT_EQ(drawn(engine, shm, rq, length, true), apart);
  EXPECT_EQ(engine.Runs() - before, 4u);
}

// Each quad of the canvas that some rectangle reaches lies in exactly one
// region, which lists every layer reaching it, in order.
TEST(PlaceRun, RegionsCoverEachReachedQuadOnceWithItsLayers) {
  constexpr std::uint32_t W = 48, H = 20;
  const struct {
    const char* name;
    std::vector<PixelBox> rects;
    bool empty;
  } layouts[] = {
      {"quarters over a background",
       {{0, 0, W, H}, {0, 0, 24, 10}, {24, 0, W, 10}, {0, 10, 24, H}, {24, 10, W, H}},
       false},
      {"overlapping off the quads", {{3, 2, 30, 15}, {17, 9, 45, 19}, {5, 5, 7, 6}}, false},
      {"the first drawn onto the empty canvas", {{10, 4, 20, 8}, {30, 10, 60, 40}}, true},
      {"one of no pixels", {{8, 8, 8, 12}, {0, 0, 4, 4}}, false},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.name);
    const std::vector<RunRegion> regions = RunRegions(l.rects, W, H, l.empty);
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t qx = 0; qx < W / 4; ++qx) {
        std::vector<std::uint32_t> want;
        for (std::uint32_t k = 0; k < l.rects.size(); ++k) {
          const PixelBox r = l.empty && k == 0 ? PixelBox{0, 0, W, H} : OnCanvas(l.rects[k], W, H);
          if (r[0] < r[2] && r[1] <= y && y < r[3] && r[0] < 4 * qx + 4 && 4 * qx < r[2])
            want.push_back(k);
        }
        int found = 0;
        for (const RunRegion& g : regions) {
          EXPECT_EQ(g.box[0] % 4, 0u);
          EXPECT_EQ(g.box[2] % 4, 0u);
          if (g.box[1] <= y && y < g.box[3] && g.box[0] <= 4 * qx && 4 * qx < g.box[2]) {
            ++found;
            EXPECT_EQ(g.layers, want) << "quad " << qx << ", row " << y;
          }
        }
        EXPECT_EQ(found, want.empty() ? 0 : 1) << "quad " << qx << ", row " << y;
      }
  }
  // Quarters over a background: four boxes, each the background and one quarter.
  EXPECT_EQ(RunRegions(layouts[0].rects, W, H, false).size(), 4u);
}

}  // namespace
}  // namespace tulvo::gpu
