// Each CPU clip effect at amount 1, and one trail step, on a 1920 × 1080
// picture, as the chain draws it. Its floor in the same run: one copy of
// that picture split over the cores as the effects split theirs, the two
// in turns. The medians' ratio is the effect's time over the copy's; glow, halation, flare,
// zoom_blur and photocopy are the costly ones.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "bench/floor_pairs.h"
#include "internal/engine/model/records.h"
#include "internal/render/fx_chain.h"
#include "internal/render/looks.h"
#include "internal/render/trail.h"
#include "internal/text/parallel.h"
#include "internal/text/pic.h"

namespace {

using namespace tulvo;

constexpr int W = 1920, H = 1080;
constexpr int kRuns = 15;
constexpr int64_t kFrame = 40;

constexpr std::array<std::string_view, 22> kinds = {
    "chroma_key", "luma_key", "invert",   "mono",      "color_pop", "ink",   "edges",     "blur",
    "zoom_blur",  "glow",     "halftone", "rgb_split", "halation",  "flare", "photocopy", "glitch",
    "scanlines",  "vignette", "grain",    "outline",   "shadow",    "trail"};

// Colour ramps with a green and a bright stretch, on a frame whose border is
// transparent, so the keys, the light looks and the shape effects all work.
const text::Pic& picture() {
  static const text::Pic pic = [] {
    text::Pic p = text::NewPic(W, H);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        float* px = &p.P[(size_t(y) * W + x) * 4];
        if (x < W / 20 || x >= W - W / 20 || y < H / 20 || y >= H - H / 20) continue;
        const float u = float(x) / W, v = float(y) / H;
        px[0] = u < 0.3f ? 0.1f : u;
        px[1] = u < 0.3f ? 0.9f : v;
        px[2] = float((x ^ y) & 255) / 255;
        px[3] = 1;
      }
    return p;
  }();
  return pic;
}

// One copy of the picture split over the cores as the effects split their
// work: the least a pass over it costs.
void copyPicture(text::Pic& work) {
  const size_t n = work.P.size();
  text::Parallel(H, [&](int lo, int hi) {
    const size_t a = n * size_t(lo) / H, b = n * size_t(hi) / H;
    std::memcpy(work.P.data() + a, picture().P.data() + a, (b - a) * sizeof(float));
  });
  benchmark::DoNotOptimize(work.P.data());
}

void BM_Effect(benchmark::State& state) {
  const std::string_view kind = kinds[size_t(state.range(0))];
  state.SetLabel(std::string(kind));
  engine::Effect e;
  e.kind = std::string(kind);
  e.amount = 1;
  engine::Clip clip;
  clip.id = "c1";
  clip.fx = {e};
  // A frame the glitch tears.
  int64_t frame = kFrame;
  while (render::GlitchBands(W, H, e, frame, clip.id, 1).empty()) frame++;
  text::Pic work = text::NewPic(W, H);
  render::TrailPic kept{frame - 1, picture()};
  // Each effect starts from a fresh copy of the picture, not timed.
  auto effect = [&] {
    std::memcpy(work.P.data(), picture().P.data(), work.P.size() * sizeof(float));
    return bench::timed([&] {
      if (kind == "trail")
        render::TrailStep(work, kept, e, 1);
      else
        render::FXApply(work.P.data(), W, H, clip, frame, 0);
      benchmark::DoNotOptimize(work.P.data());
    });
  };
  auto copy = [&] { return bench::timed([&] { copyPicture(work); }); };
  bench::Paired p;
  for (auto _ : state) p = bench::interleaved(kRuns, effect, copy);
  bench::report(state, p, "fx_ms", "copy_ms", 1e3);
  bench::reportCpu(state, p, "fx_cpu_s", "copy_cpu_s");
}
BENCHMARK(BM_Effect)
    ->DenseRange(0, int(kinds.size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
