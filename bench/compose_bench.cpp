// A render's frame production on a 4-layer 1080p25 timeline: a full-frame
// background, a picture-in-picture at 40 % with opacity, a screen-blended
// full-frame layer at 60 % and a multiplied half-size layer, each its own
// H.264 clip. 240 frames are drawn into the plan's pipe layout and handed to
// a sink that drops them, with 1, 2, 4 and 8 compositors; the speed-up of 8
// over 1 is the figure (on a machine of 8 or more cores), and beside it the
// speed-up over one compositor held to one core. As context, the
// same range through the render cache: once keeping its stretch, and once
// reusing it, against drawing it with one compositor. Also the same four
// layers' drawing alone from decoded bytes, on one core and on all: layer
// by layer through float pictures against band by band from the bytes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/render/pixels.h"
#include "internal/server/host/host.h"
#include "internal/server/jobs/compose_frames.h"
#include "internal/server/jobs/plan.h"
#include "internal/server/jobs/presets.h"
#include "internal/server/picture/mixing.h"
#include "internal/server/picture/placement.h"
#include "internal/testdir/testdir.h"
#include "internal/text/parallel.h"

namespace {

using namespace tulvo;
using bench::Clock;
using bench::cpuSeconds;
using bench::ffmpeg;
using bench::secondsSince;

constexpr int W = 1920, H = 1080;
constexpr int64_t kFrames = 240;

struct Scene {
  testdir::TempDir dir{"tulvo-compose-bench"};
  server::Host host;
  server::Proj proj;
  std::shared_ptr<engine::Engine> eng;
  std::shared_ptr<const engine::Timeline> tl;

  Scene() {
    engine::Project p;
    p.id = "bench";
    p.name = "Bench";
    p.fps = 25;
    p.w = W;
    p.h = H;
    engine::Timeline t;
    t.fps = 25;
    t.w = W;
    t.h = H;
    std::vector<engine::Clip> clips;
    for (int i = 0; i < 4; ++i) {
      const std::string file = fmt::format("{}/clip{}.mp4", dir.path, i);
      ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}:r=25:d=10", W, H), "-vf",
              fmt::format("hue=h={}", i * 90), "-c:v", "libx264", "-preset", "ultrafast", "-g",
              "25", "-pix_fmt", "yuv420p", file});
      engine::Source s;
      s.id = fmt::format("s{}", i);
      s.name = s.id;
      s.frames = 250;
      s.fps = 25;
      s.w = W;
      s.h = H;
      s.media = {{"plate", "video", "", 0, file}};
      p.sources.push_back(s);
      const std::string track = fmt::format("v{}", i + 1);
      t.tracks.push_back({.id = track, .kind = "video"});
      engine::Clip c{.id = fmt::format("c{}", i),
                     .track = track,
                     .src = s.id,
                     .at = 0,
                     .in = 5 * i,
                     .len = kFrames};
      engine::Layer l = engine::LayerOf(c);
      if (i == 1) {
        l.scale = 0.4;
        l.x = 0.25;
        l.y = -0.25;
        l.opacity = 0.85;
      } else if (i == 2) {
        l.blend = "screen";
        l.opacity = 0.6;
      } else if (i == 3) {
        l.blend = "multiply";
        l.scale = 0.5;
        l.x = -0.2;
        l.y = 0.2;
      }
      if (i > 0) c.layer = l;
      clips.push_back(std::move(c));
    }
    t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj.Eng.store(eng);
    tl = eng->NewTimelineFrom("Bench", std::move(t));
  }
  ~Scene() { eng->Close(); }

  picture::CompOpts opts() const {
    picture::CompOpts o{.W = W, .H = H, .FPS = 25, .Full = true, .Dir = dir.path};
    o.CPU = true;
    o.Stream = true;
    return o;
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

const jobs::FrameSink drop = [](int64_t, std::span<const uint8_t> bytes) -> errs::Status {
  benchmark::DoNotOptimize(bytes.data());
  return {};
};

// The seconds drawing took; cpu and own gain the processor seconds it
// used, in all and in this process.
double drawSeconds(int n, double* cpu = nullptr, double* own = nullptr) {
  Scene& s = scene();
  const jobs::Plan plan = *jobs::planOf(*jobs::PresetFor("h264"), nullptr);
  const double selfBefore = cpuSeconds(RUSAGE_SELF), childBefore = cpuSeconds(RUSAGE_CHILDREN);
  const auto start = Clock::now();
  errs::Status st = jobs::composeFrames({}, server::Server{&s.host, &s.proj}, s.eng, s.tl, plan, 0,
                                        kFrames, n, s.opts(), drop);
  if (!st) throw std::runtime_error(st.error().message());
  const double secs = secondsSince(start);
  const double self = cpuSeconds(RUSAGE_SELF) - selfBefore;
  if (cpu) *cpu += self + cpuSeconds(RUSAGE_CHILDREN) - childBefore;
  if (own) *own += self;
  return secs;
}

double cachedSeconds(int64_t* reused) {
  Scene& s = scene();
  const jobs::Plan plan = *jobs::planOf(*jobs::PresetFor("h264"), nullptr);
  const auto start = Clock::now();
  jobs::Cached c = jobs::composeCached({}, server::Server{&s.host, &s.proj}, s.eng, s.tl, plan, 0,
                                       kFrames, 1, s.opts(), drop);
  if (!c.status) throw std::runtime_error(c.status.error().message());
  *reused = c.reused;
  return secondsSince(start);
}

void BM_ComposeFrames(benchmark::State& state) {
  scene();
  const std::vector<int> workers = {1, 2, 4, 8};
  // Each count's seconds a run, and their sums with the processor seconds.
  std::vector<std::vector<double>> runs(workers.size());
  std::vector<double> secs(workers.size()), cpu(workers.size()), own(workers.size());
  // Also one compositor held to one core, as a compositor that spreads no
  // frame over cores would draw: what the workers' speed-up is meant against.
  std::vector<double> oneCoreRuns;
  for (auto _ : state) {
    for (size_t i = 0; i < workers.size(); ++i) {
      runs[i].push_back(drawSeconds(workers[i], &cpu[i], &own[i]));
      secs[i] += runs[i].back();
    }
    const text::CoreShare share(1);
    oneCoreRuns.push_back(drawSeconds(1));
  }
  // Also the cores busy on average: how much of the machine each count got,
  // and how much of that the compositors rather than the decoders.
  std::vector<double> medians(workers.size());
  for (size_t i = 0; i < workers.size(); ++i) {
    medians[i] = bench::median(runs[i]);
    state.counters[fmt::format("fps_{}", workers[i])] = double(kFrames) / medians[i];
    state.counters[fmt::format("busy_{}", workers[i])] = cpu[i] / secs[i];
    state.counters[fmt::format("drawing_{}", workers[i])] = own[i] / secs[i];
  }
  const double oneCore = bench::median(oneCoreRuns);
  state.counters["speedup_8"] = medians[0] / medians.back();
  state.counters["fps_1_on_1_core"] = double(kFrames) / oneCore;
  state.counters["speedup_8_over_1_core"] = oneCore / medians.back();
  state.counters["cores"] = text::Procs();
}
BENCHMARK(BM_ComposeFrames)->Iterations(bench::kPairs)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ComposeCached(benchmark::State& state) {
  scene();
  std::vector<double> keeping, reusing, drawing;
  int64_t reused = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(scene().dir / "cache/render");
    drawing.push_back(drawSeconds(1));
    keeping.push_back(cachedSeconds(&reused));
    reusing.push_back(cachedSeconds(&reused));
    if (reused != kFrames) throw std::runtime_error("the kept stretch was not reused");
  }
  const double drawn = bench::median(drawing), reuse = bench::median(reusing);
  state.counters["draw_s"] = drawn;
  state.counters["keep_s"] = bench::median(keeping);
  state.counters["reuse_s"] = reuse;
  state.counters["reuse_over_draw"] = reuse / drawn;
}
BENCHMARK(BM_ComposeCached)->Iterations(bench::kPairs)->Unit(benchmark::kSecond)->UseRealTime();

// The bench timeline's four layers: where each lands, its blend and
// strength, over decoded rgba bytes of its own.
struct Drawing {
  struct Layer {
    std::vector<uint8_t> rgba;
    picture::Xform x;
    int mode;
    float strength;
  };
  std::vector<Layer> layers;
  Drawing() {
    const engine::Transform ts[] = {{.Scale = 1, .Opacity = 1},
                                    {.Scale = 0.4, .X = 0.25, .Y = -0.25, .Opacity = 1},
                                    {.Scale = 1, .Opacity = 1},
                                    {.Scale = 0.5, .X = -0.2, .Y = 0.2, .Opacity = 1}};
    const int modes[] = {0, 0, picture::BlendMode("screen"), picture::BlendMode("multiply")};
    const float strengths[] = {1, 0.85f, 0.6f, 1};
    for (int i = 0; i < 4; ++i) {
      std::vector<uint8_t> rgba(size_t(W) * H * 4);
      for (size_t p = 0; p < rgba.size(); p += 4) {
        rgba[p] = uint8_t(p / 4 + size_t(i) * 60);
        rgba[p + 1] = uint8_t(p / 4 / W);
        rgba[p + 2] = uint8_t((p / 4) ^ size_t(i));
        rgba[p + 3] = 255;
      }
      layers.push_back({std::move(rgba), picture::XfOf(ts[i], W, H, W, H), modes[i], strengths[i]});
    }
  }
};

// Frames per second of drawing and packing the layers on cores cores,
// through float pictures (bands false) or band by band from the bytes.
double drawingFPS(const Drawing& d, int cores, bool bands, std::vector<float>& canvas) {
  const text::CoreShare share(cores);
  std::vector<text::Pic> pics(d.layers.size());
  std::vector<uint8_t> out(size_t(W) * H * 3);
  constexpr int kDrawn = 20;
  const auto start = Clock::now();
  for (int f = 0; f < kDrawn; ++f) {
    if (bands) {
      std::vector<picture::Banded> layers;
      for (const Drawing::Layer& l : d.layers)
        layers.push_back({.pic = picture::Texels(l.rgba, W, H),
                          .xs = {&l.x, 1},
                          .mode = l.mode,
                          .strength = l.strength});
      picture::PlaceBands(canvas, W, H, layers);
    } else {
      for (size_t i = 0; i < d.layers.size(); ++i) {
        const Drawing::Layer& l = d.layers[i];
        render::Premult(l.rgba, pics[i], W, H);
        picture::PlaceMixed(canvas, W, H, pics[i], {&l.x, 1}, 0, {}, nullptr, false, l.mode,
                            l.strength, i == 0);
      }
    }
    render::RGB24(canvas, out);
    benchmark::DoNotOptimize(out.data());
  }
  return kDrawn / secondsSince(start);
}

void BM_DrawLayers(benchmark::State& state) {
  const Drawing d;
  std::vector<float> floats(size_t(W) * H * 3), banded(floats.size());
  std::vector<double> layered1, bands1, layeredAll, bandsAll;
  for (auto _ : state) {
    layered1.push_back(drawingFPS(d, 1, false, floats));
    bands1.push_back(drawingFPS(d, 1, true, banded));
    layeredAll.push_back(drawingFPS(d, text::Procs(), false, floats));
    bandsAll.push_back(drawingFPS(d, text::Procs(), true, banded));
  }
  if (floats != banded) throw std::runtime_error("the bands drew other bits");
  state.counters["layered_fps_1"] = bench::median(layered1);
  state.counters["bands_fps_1"] = bench::median(bands1);
  state.counters["layered_fps_all"] = bench::median(layeredAll);
  state.counters["bands_fps_all"] = bench::median(bandsAll);
}
BENCHMARK(BM_DrawLayers)->Iterations(bench::kPairs)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
