// The 4-layer 1080p frame of compositor_bench (a full-frame background and
// four half-size layers, mixed normally) for the GPU helper's benchmarks:
// the compositor drawing it on the CPU or through the helper.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/scene_records.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/host.h"
#include "internal/server/picture/comp.h"
#include "internal/testdir/testdir.h"

namespace tulvo::bench {

constexpr int kGPUW = 1920, kGPUH = 1080, kGPULayers = 4;

// A project of five 1080p stills, each its own hue, and the timeline that
// lays four of them at half size over the fifth; more, when given, changes
// each clip (its index, 0 for the background) before the timeline is made.
struct GPUScene {
  testdir::TempDir dir{"tulvo-gpu-bench"};
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;
  std::shared_ptr<engine::Timeline> timeline =
      std::make_shared<engine::Timeline>(sceneTimeline(kGPUW, kGPUH));

  explicit GPUScene(const std::function<void(engine::Clip&, int)>& more = {}) {
    constexpr int W = kGPUW, H = kGPUH;
    engine::Project p = sceneProject(W, H);
    std::vector<engine::Clip> clips;
    for (int i = 0; i <= kGPULayers; ++i) {
      const std::string file = fmt::format("{}/layer{}.png", dir.path, i);
      ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}", W, H), "-vf",
              fmt::format("hue=h={}", i * 60), "-frames:v", "1", file});
      const engine::Source s = sceneSource(fmt::format("s{}", i), file, "image", 1, W, H);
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
      if (more) more(c, i);
      clips.push_back(c);
    }
    timeline->clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
  }
  ~GPUScene() { eng->Close(); }

  // Seconds and this process's processor seconds over frames 1 to n, after
  // frame 0 has decoded the stills.
  struct Timing {
    double secs = 0, cpu = 0;
  };
  Timing run(bool cpu, int n) {
    auto comp = picture::NewComp(server::Server{&host, proj.get()}, eng, timeline,
                                 {.W = kGPUW, .H = kGPUH, .CPU = cpu});
    if (auto f = comp->Frame({}, 0); !f) throw std::runtime_error(f.error().message());
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    for (int f = 1; f <= n; ++f)
      if (auto drawn = comp->Frame({}, f); !drawn)
        throw std::runtime_error(drawn.error().message());
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            cpuSeconds(RUSAGE_SELF) - cpuBefore};
  }

  // Frames a second over frames 1 to n.
  double fps(bool cpu, int n) { return n / run(cpu, n).secs; }
};

}  // namespace tulvo::bench
