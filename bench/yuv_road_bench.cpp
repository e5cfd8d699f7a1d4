// One 1080p yuv420p clip drawn through the GPU helper (on the software
// adapter) two ways: its decoder handing the helper the file's own YUV
// planes, and the same clip read as FFmpeg's 8-bit RGBA (the float road,
// forced by a no-op filter on the clip), in interleaved pairs of runs.
// One line: the medians of each road's frames per second and their ratio
// (the goal is at least 1); the processor milliseconds a frame of the
// backend (this process), the helper and FFmpeg on each road, and the
// helper's own drawing time a frame as its trace tells it; and the
// picture bytes each frame puts in the shared file.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/floor_pairs.h"
#include "bench/gpu_helper.h"
#include "bench/scene_records.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/gpu/engine.h"
#include "internal/gpu/wire/form.h"
#include "internal/server/host/host.h"
#include "internal/server/picture/comp.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;
using Clock = std::chrono::steady_clock;

constexpr int W = 1920, H = 1080, kFrames = 40, kPairs = 7;

// Whether a child FFmpeg of this process writes frames in the pixel format.
bool childWrites(const std::string& pix) {
  const std::string want = std::string("-pix_fmt") + '\0' + pix + '\0';
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    long parent = 0;
    if (!(stat >> pid >> name >> state >> parent) || parent != long(::getpid()) ||
        name != "(ffmpeg)")
      continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string cmdline{std::istreambuf_iterator<char>(in), {}};
    if (cmdline.find(want) != std::string::npos) return true;
  }
  return false;
}

struct Scene {
  testdir::TempDir dir{"tulvo-yuv-road-bench"};
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;

  Scene() {
    const std::string file = dir.path + "/clip.mp4";
    bench::ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}:r=25:d=2", W, H), "-c:v",
                   "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file});
    engine::Project p = bench::sceneProject(W, H);
    engine::Source s = bench::sceneSource("s", file, "video", 50, W, H);
    s.proxy = W;  // decoded at the frame's size
    p.sources.push_back(s);
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
  }
  ~Scene() { eng->Close(); }

  // One road's run: frames per second, and the processor milliseconds a
  // frame of the backend, the helper and FFmpeg, and the helper's drawing.
  struct Run {
    double fps = 0, backendMs = 0, helperMs = 0, ffmpegMs = 0, drawMs = 0;
  };

  Run run(bench::GPUHelper& h, bool yuv) {
    auto t = std::make_shared<engine::Timeline>(bench::sceneTimeline(W, H));
    t->tracks = {{.id = "v1", .kind = "video"}};
    engine::Clip c;
    c.id = yuv ? "yuv" : "floats";
    c.track = "v1";
    c.src = "s";
    c.len = 50;
    if (!yuv) c.filter = "null";
    t->clips = jsonform::SharedList<engine::Clip>({c});
    const double decoding = bench::cpuSeconds(RUSAGE_CHILDREN);
    auto comp = picture::NewComp(server::Server{&host, proj.get()}, eng, t,
                                 {.W = W, .H = H, .Stream = true});
    // The first frame starts the decoder.
    if (auto f = comp->Frame({}, 0); !f) throw std::runtime_error(f.error().message());
    if (!childWrites(yuv ? "yuv420p" : "rgba"))
      throw std::runtime_error(fmt::format("the clip is not read as {}", yuv ? "YUV" : "RGBA"));
    h.drawn(0);
    const double backend = bench::cpuSeconds(RUSAGE_SELF), helper = h.cpu();
    const auto start = Clock::now();
    for (int f = 1; f <= kFrames; ++f)
      if (auto drawn = comp->Frame({}, f); !drawn)
        throw std::runtime_error(drawn.error().message());
    Run r{.fps = kFrames / std::chrono::duration<double>(Clock::now() - start).count(),
          .backendMs = 1e3 * (bench::cpuSeconds(RUSAGE_SELF) - backend) / kFrames,
          .helperMs = 1e3 * (h.cpu() - helper) / kFrames,
          .drawMs = h.drawn(kFrames).first / kFrames};
    // Closing it reaps its FFmpeg, whose time counts from its start.
    comp.reset();
    r.ffmpegMs = 1e3 * (bench::cpuSeconds(RUSAGE_CHILDREN) - decoding) / (kFrames + 1);
    return r;
  }
};

// Each figure's median over the runs.
struct Medians {
  std::vector<double> fps, backendMs, helperMs, ffmpegMs, drawMs;
  void add(const Scene::Run& r) {
    fps.push_back(r.fps);
    backendMs.push_back(r.backendMs);
    helperMs.push_back(r.helperMs);
    ffmpegMs.push_back(r.ffmpegMs);
    drawMs.push_back(r.drawMs);
  }
  void report(benchmark::State& state, const std::string& road) const {
    state.counters[road + "_backend_cpu_ms"] = bench::median(backendMs);
    state.counters[road + "_helper_cpu_ms"] = bench::median(helperMs);
    state.counters[road + "_ffmpeg_cpu_ms"] = bench::median(ffmpegMs);
    state.counters[road + "_draw_ms"] = bench::median(drawMs);
  }
};

void BM_YUVRoad(benchmark::State& state) {
  bench::GPUHelper& h = bench::gpuHelper();
  if (!h.why.empty()) {
    state.SkipWithError(h.why.c_str());
    return;
  }
  Scene scene;
  Medians yuv, floats;
  try {
    // The file's probe, once a run, is not a frame's work.
    (void)scene.run(h, true);
    for (auto _ : state)
      // Each pair's first road alternates, so neither always meets the
      // caches the other left.
      for (int pair = 0; pair < kPairs; ++pair) {
        const bool yuvFirst = pair % 2 == 0;
        const Scene::Run first = scene.run(h, yuvFirst);
        const Scene::Run second = scene.run(h, !yuvFirst);
        yuv.add(yuvFirst ? first : second);
        floats.add(yuvFirst ? second : first);
      }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  if (gpu::Engine* e = gpu::Get(); e == nullptr || e->isDead()) {
    state.SkipWithError("the GPU helper stopped during the run; its frames were drawn on the CPU");
    return;
  }
  // The picture's bytes in the shared file: the 4:2:0 planes, or the
  // decoder's 8-bit RGBA (a quarter of the 16 bytes of its float pixels).
  const double px = double(W) * H;
  const double planes = double(gpu::FormOf("yuv420p", W, H, "709", false).first.size);
  state.counters["yuv_fps"] = bench::median(yuv.fps);
  state.counters["float_road_fps"] = bench::median(floats.fps);
  state.counters["ratio"] = bench::median(yuv.fps) / bench::median(floats.fps);
  yuv.report(state, "yuv");
  floats.report(state, "float_road");
  state.counters["yuv_bytes_per_px"] = planes / px;
  state.counters["float_road_bytes_per_px"] = 4;
  state.counters["float_pixel_bytes_per_px"] = 16;
}
BENCHMARK(BM_YUVRoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
