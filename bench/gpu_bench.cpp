// The 4-layer 1080p frame of compositor_bench (a full-frame background and
// four half-size layers, mixed normally) drawn by the compositor on the CPU
// and through the GPU helper (on the software adapter), frames per second
// and their ratio. Also the bytes one GPU frame moves through the shared
// file over the all-cores copy rate of the same run: the time the copies
// alone would take.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/gpu/engine.h"
#include "internal/server/host/host.h"
#include "internal/server/picture/comp.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;
using Clock = std::chrono::steady_clock;

constexpr int W = 1920, H = 1080, kLayers = 4, kFrames = 30;

// A project of five 1080p stills, each its own hue, and the timeline that
// lays four of them at half size over the fifth.
struct Scene {
  testdir::TempDir dir{"tulvo-gpu-bench"};
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;
  std::shared_ptr<engine::Timeline> timeline = std::make_shared<engine::Timeline>();

  Scene() {
    engine::Project p;
    p.id = "p1";
    p.name = "Bench";
    p.fps = 25;
    p.w = W;
    p.h = H;
    timeline->id = "t1";
    timeline->fps = 25;
    timeline->w = W;
    timeline->h = H;
    std::vector<engine::Clip> clips;
    for (int i = 0; i <= kLayers; ++i) {
      const std::string file = fmt::format("{}/layer{}.png", dir.path, i);
      bench::ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}", W, H), "-vf",
                     fmt::format("hue=h={}", i * 60), "-frames:v", "1", file});
      engine::Source s;
      s.id = fmt::format("s{}", i);
      s.name = s.id;
      s.frames = 1;
      s.fps = 25;
      s.w = W;
      s.h = H;
      s.still = true;
      s.media = {{"plate", "image", "", 0, file}};
      p.sources.push_back(s);
      const std::string track = fmt::format("v{}", i + 1);
      timeline->tracks.push_back({.id = track, .kind = "video"});
      engine::Clip c;
      c.id = fmt::format("c{}", i);
      c.track = track;
      c.src = s.id;
      c.len = 1000;
      if (i > 0) {
        engine::Layer l;
        l.opacity = 1;
        l.scale = 0.5;
        l.x = -0.25 + 0.5 * double((i - 1) % 2);
        l.y = -0.25 + 0.5 * double(((i - 1) / 2) % 2);
        c.layer = l;
      }
      clips.push_back(c);
    }
    timeline->clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
  }
  ~Scene() { eng->Close(); }

  double fps(bool cpu) {
    auto comp = picture::NewComp(server::Server{&host, proj.get()}, eng, timeline,
                                 {.W = W, .H = H, .CPU = cpu});
    // The first frame decodes the stills.
    if (auto f = comp->Frame({}, 0); !f) throw std::runtime_error(f.error().message());
    const auto start = Clock::now();
    for (int f = 1; f <= kFrames; ++f)
      if (auto drawn = comp->Frame({}, f); !drawn)
        throw std::runtime_error(drawn.error().message());
    return kFrames / std::chrono::duration<double>(Clock::now() - start).count();
  }
};

void BM_FrameOnGPU(benchmark::State& state) {
  // A helper named already (another build's, to compare) is kept.
  ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 0);
  ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
  if (!gpu::Get()) {
    state.SkipWithError(("no GPU helper: " + gpu::Why()).c_str());
    return;
  }
  Scene scene;
  const double rate = bench::copyRate();
  double cpu = 0, gpu = 0;
  for (auto _ : state) {
    cpu = scene.fps(true);
    gpu = scene.fps(false);
  }
  // A helper that stopped sends its frames to the CPU: the figure would be the CPU's.
  if (gpu::Engine* e = gpu::Get(); e == nullptr || e->isDead()) {
    state.SkipWithError("the GPU helper stopped during the run; its frames were drawn on the CPU");
    return;
  }
  // Each layer's 8-bit picture as decoded (the background at the frame's
  // size, the others at half its width and height) written into the shared
  // file, and the canvas read back.
  const double px = double(W) * H;
  const double bytes = px * 4 + kLayers * (px / 4) * 4 + px * 12;
  state.counters["cpu_fps"] = cpu;
  state.counters["gpu_fps"] = gpu;
  state.counters["ratio"] = gpu / cpu;
  state.counters["shared_mb_per_frame"] = bytes / 1e6;
  state.counters["copy_ms_per_frame"] = 1e3 * bytes / rate;
  state.counters["copy_share_of_gpu_frame"] = bytes / rate * gpu;
}
BENCHMARK(BM_FrameOnGPU)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
