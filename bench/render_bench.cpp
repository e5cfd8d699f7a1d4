// A render job of a 60 s 1080p25 timeline of twelve straight 5 s cuts of
// one H.264 source with its sound on A1, through the h264 preset at full
// quality: the frames drawn by the render's compositors on the CPU and
// piped into FFmpeg with the mixed sound, until the file is in place (its
// measurement after that is timed apart). Its floor is FFmpeg in the same
// run transcoding the source with the plan's encoder arguments and the
// same -threads. Also the time the compositors alone take to draw the
// frames, one and as many as the render uses, the most they can feed the
// encoder, and the peak memory of this process (the backend's side) and
// the most its FFmpeg children (the encoder and the clips' decoders) held
// at once, sampled at every progress report; and the processor seconds the
// floor and the render took, which load on the machine moves less.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/open_project.h"
#include "internal/deliver/encoders.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/host/host.h"
#include "internal/server/jobs/compose_frames.h"
#include "internal/server/jobs/jobs.h"
#include "internal/server/jobs/plan.h"
#include "internal/server/jobs/presets.h"
#include "internal/server/jobs/render_run.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;
using bench::Clock;
using bench::cpuSeconds;
using bench::ffmpeg;
using bench::secondsSince;
using namespace std::chrono_literals;

constexpr int W = 1920, H = 1080;
constexpr int kCuts = 12;
constexpr int64_t kCut = 125;  // 5 s at 25 fps
constexpr int64_t kFrames = kCuts * kCut;

const bench::TestFilm& source() {
  static const bench::TestFilm s("tulvo-render-bench-media", W, H);
  return s;
}

double allCPU() { return cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN); }

// FFmpeg transcoding the source as the render encodes: the floor. The
// seconds it took; cpu gains the processor seconds it used.
double transcodeSeconds(const std::string& out, double* cpu) {
  const jobs::Plan plan = *jobs::planOf(*jobs::PresetFor("h264"), nullptr);
  std::vector<std::string> args = {"-i", source().file, "-threads",
                                   std::to_string(jobs::RenderThreads(W, H, jobs::Processors()))};
  args.insert(args.end(), plan.preset.video.begin(), plan.preset.video.end());
  args.insert(args.end(), {"-pix_fmt", plan.preset.pix});
  args.insert(args.end(), plan.tags.begin(), plan.tags.end());
  args.insert(args.end(), plan.preset.audio.begin(), plan.preset.audio.end());
  args.insert(args.end(), {"-f", "mp4", out});
  const double before = cpuSeconds(RUSAGE_CHILDREN);
  const auto start = Clock::now();
  ffmpeg(args);
  *cpu += cpuSeconds(RUSAGE_CHILDREN) - before;
  return secondsSince(start);
}

struct Timings {
  double made = 0;     // until the file is in place
  double cpu = 0;      // processor seconds until then, the backend's and its FFmpegs'
  double checked = 0;  // until the job is done, measurement included
  double ffmpegMiB = 0;
};

// What the FFmpeg children of this process hold now, together.
double ffmpegRSSMiB() {
  double kib = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream status(entry.path() / "status");
    std::string line, name;
    long ppid = 0;
    double rss = 0;
    while (std::getline(status, line)) {
      std::istringstream in(line);
      std::string key;
      in >> key;
      if (key == "Name:") in >> name;
      if (key == "PPid:") in >> ppid;
      if (key == "VmRSS:") in >> rss;
    }
    if (name == "ffmpeg" && ppid == long(::getpid())) kib += rss;
  }
  return kib / 1024;
}

// A fresh project over the source with the timeline.
struct Project : bench::OpenProject {
  Project() : OpenProject("tulvo-render-bench") {
    engine::Project p;
    p.id = "p1";
    p.name = "Bench";
    p.fps = 25;
    p.w = W;
    p.h = H;
    engine::Source s;
    s.id = "src";
    s.name = "src";
    s.frames = kFrames;
    s.fps = 25;
    s.w = W;
    s.h = H;
    // As an import keeps it: a full-quality render reads the original at
    // its own size.
    s.original = source().file;
    s.audio = source().file;
    s.media = {{"plate", "video", "", 0, source().file}};
    p.sources = {s};
    engine::Timeline t;
    t.fps = 25;
    t.w = W;
    t.h = H;
    t.tracks = {{.id = "v1", .kind = "video"}, {.id = "a1", .kind = "audio"}};
    std::vector<engine::Clip> clips;
    // Cut in an order other than the source's, so every cut jumps.
    for (int i = 0; i < kCuts; ++i) {
      const int64_t in = ((i * 5) % kCuts) * kCut;
      for (const char* track : {"v1", "a1"})
        clips.push_back({.id = fmt::format("{}-{}", track, i),
                         .track = track,
                         .src = "src",
                         .at = i * kCut,
                         .in = in,
                         .len = kCut});
    }
    t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    open(std::move(p), std::move(t));
  }
};

// One render job of the project.
Timings renderSeconds() {
  Project pr;
  const auto& tl = pr.tl;
  Timings out;
  {
    jobs::Jobs q(server::Server{&pr.host, &pr.proj});
    q.Reset();
    auto job = std::make_shared<jobs::Job>();
    job->timeline = tl->id;
    job->name = tl->name;
    job->preset = "h264";
    job->range = {0, kFrames};
    job->w = W;
    job->h = H;
    job->tl = tl;
    job->eng = pr.eng;
    const double cpuBefore = allCPU();
    const auto start = Clock::now();
    const std::string id = q.enqueue(job).id;
    for (;;) {
      auto next = q.Moved.Next();
      std::string status, error;
      {
        std::lock_guard lock(q.Mu);
        status = job->status;
        error = job->error;
      }
      if (status == "running") out.ffmpegMiB = std::max(out.ffmpegMiB, ffmpegRSSMiB());
      if (status == "checking" && out.made == 0) {
        out.made = secondsSince(start);
        out.cpu = allCPU() - cpuBefore;
      }
      if (status == "done") break;
      if (status == "failed" || status == "cancelled")
        throw std::runtime_error("the render " + id + " ended " + status + ": " + error);
      server::Until(next, 1s);
    }
    out.checked = secondsSince(start);
  }
  return out;
}

// The compositors alone drawing the same frames into the plan's pipe
// layout the render pipes (these straight cuts of an 8-bit 4:2:0 source go
// as its own planes), handed to a sink that keeps nothing: what n
// compositors can feed an encoder at most.
double drawSeconds(int n) {
  Project pr;
  const jobs::Plan plan = jobs::planOf(*jobs::PresetFor("h264"), nullptr)->packedYUV();
  picture::CompOpts o{.W = W, .H = H, .FPS = 25, .Full = true, .Dir = pr.dir.path};
  o.CPU = true;
  o.Stream = true;
  const auto start = Clock::now();
  errs::Status st =
      jobs::composeFrames({}, server::Server{&pr.host, &pr.proj}, pr.eng, pr.tl, plan, 0, kFrames,
                          n, o, [](int64_t, std::span<const uint8_t> bytes) -> errs::Status {
                            benchmark::DoNotOptimize(bytes.data());
                            return {};
                          });
  if (!st) throw std::runtime_error(st.error().message());
  return secondsSince(start);
}

double peakMiB() {
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024;  // kilobytes on Linux
}

void BM_Render(benchmark::State& state) {
  source();
  testdir::TempDir floorDir("tulvo-render-bench-floor");
  // Each render next to its floor, so both meet the same load.
  double made = 0, checked = 0, floorSecs = 0, ffmpegMiB = 0, drawSecs = 0, drawWorkersSecs = 0,
         floorCPU = 0, renderCPU = 0;
  // As many compositors as the render draws with.
  const int workers = [] {
    Project pr;
    return deliver::RenderWorkers(nullptr, *pr.tl, W, H);
  }();
  for (auto _ : state) {
    floorSecs += transcodeSeconds(floorDir / "floor.mp4", &floorCPU);
    const Timings t = renderSeconds();
    made += t.made;
    renderCPU += t.cpu;
    checked += t.checked;
    ffmpegMiB = std::max(ffmpegMiB, t.ffmpegMiB);
    drawSecs += drawSeconds(1);
    drawWorkersSecs += drawSeconds(workers);
  }
  const double runs = double(state.iterations());
  state.counters["render_s"] = made / runs;
  state.counters["with_check_s"] = checked / runs;
  state.counters["ffmpeg_s"] = floorSecs / runs;
  state.counters["ratio"] = floorSecs / made;
  // The same over processor seconds, which load on the machine moves less.
  state.counters["cpu_ratio"] = floorCPU / renderCPU;
  state.counters["ffmpeg_cpu_s"] = floorCPU / runs;
  state.counters["render_cpu_s"] = renderCPU / runs;
  state.counters["draw_only_s"] = drawSecs / runs;
  state.counters["draw_workers_s"] = drawWorkersSecs / runs;
  state.counters["workers"] = workers;
  state.counters["backend_peak_MiB"] = peakMiB();
  state.counters["ffmpeg_peak_MiB"] = ffmpegMiB;
}
BENCHMARK(BM_Render)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
