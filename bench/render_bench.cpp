// A render job of a 60 s 1080p25 timeline of twelve straight 5 s cuts of
// one H.264 source with its sound on A1, through the h264 preset at full
// quality: the frames drawn by the render's compositors on the CPU and
// piped into FFmpeg with the mixed sound, until the file is in place (its
// measurement after that is timed apart). Its floors are FFmpeg in the same
// run cutting the same twelve ranges with the plan's encoder arguments and
// the same -threads, once through the concat filter (trim and atrim) and
// once through the concat demuxer (inpoint and outpoint), each interleaved
// with a render; each prints ours, the floor, the ratio and the processor
// seconds of both over the medians of the pairs. Also the time the
// compositors alone take to draw the frames, one and as many as the render
// uses, the most they can feed the encoder, and the peak memory of this
// process (the backend's side) and the most its FFmpeg children (the
// encoder and the clips' decoders) held at once, sampled at every progress
// report.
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
#include "bench/cut_film.h"
#include "bench/open_project.h"
#include "internal/deliver/encoders.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/host/host.h"
#include "internal/server/jobs/compose_frames.h"
#include "internal/server/jobs/frame_memory.h"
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

constexpr int W = bench::kCutW, H = bench::kCutH;
using bench::kCut;
using bench::kCuts;
constexpr int64_t kFrames = bench::kCutFrames;

double allCPU() { return cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN); }

// What a floor's FFmpeg writes after its inputs and graph: the plan's
// encoder arguments and the render's -threads, into out.
std::vector<std::string> encodeArgs(const std::string& out) {
  const jobs::Plan plan = *jobs::planOf(*jobs::PresetFor("h264"), nullptr);
  std::vector<std::string> args = {"-threads",
                                   std::to_string(jobs::RenderThreads(W, H, jobs::Processors()))};
  args.insert(args.end(), plan.preset.video.begin(), plan.preset.video.end());
  args.insert(args.end(), {"-pix_fmt", plan.preset.pix});
  args.insert(args.end(), plan.tags.begin(), plan.tags.end());
  args.insert(args.end(), plan.preset.audio.begin(), plan.preset.audio.end());
  args.insert(args.end(), {"-r", "25", "-f", "mp4", out});
  return args;
}

// The seconds FFmpeg takes over the arguments; cpu gains the processor
// seconds it used.
double ffmpegSeconds(const std::vector<std::string>& args, double* cpu) {
  const double before = cpuSeconds(RUSAGE_CHILDREN);
  const auto start = Clock::now();
  ffmpeg(args);
  *cpu += cpuSeconds(RUSAGE_CHILDREN) - before;
  return secondsSince(start);
}

// The first floor: the twelve ranges as inputs of their own, each cut
// exactly by trim and atrim and joined by the concat filter.
double concatFilterSeconds(const std::string& out, double* cpu) {
  std::vector<std::string> args;
  std::string graph, joined;
  for (int i = 0; i < kCuts; ++i) {
    const int64_t in = bench::cutIn(i);
    args.insert(args.end(),
                {"-ss", fmt::format("{}", double(in) / 25), "-i", bench::cutFilm().file});
    graph += fmt::format(
        "[{0}:v]trim=end_frame={1},setpts=PTS-STARTPTS[v{0}];"
        "[{0}:a]atrim=end={2},asetpts=PTS-STARTPTS[a{0}];",
        i, kCut, double(kCut) / 25);
    joined += fmt::format("[v{0}][a{0}]", i);
  }
  graph += joined + fmt::format("concat=n={}:v=1:a=1[v][a]", kCuts);
  args.insert(args.end(), {"-filter_complex", graph, "-map", "[v]", "-map", "[a]"});
  const auto enc = encodeArgs(out);
  args.insert(args.end(), enc.begin(), enc.end());
  return ffmpegSeconds(args, cpu);
}

// The second floor: the twelve ranges as inpoint and outpoint of the
// concat demuxer's list.
double concatDemuxerSeconds(const std::string& list, const std::string& out, double* cpu) {
  {
    std::ofstream f(list);
    for (int i = 0; i < kCuts; ++i) {
      const int64_t in = bench::cutIn(i);
      f << "file '" << bench::cutFilm().file << "'\n"
        << fmt::format("inpoint {}\noutpoint {}\n", double(in) / 25, double(in + kCut) / 25);
    }
  }
  std::vector<std::string> args = {"-f", "concat", "-safe", "0", "-i", list};
  const auto enc = encodeArgs(out);
  args.insert(args.end(), enc.begin(), enc.end());
  return ffmpegSeconds(args, cpu);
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
  Project() : OpenProject("tulvo-render-bench") { open(bench::cutProject(), bench::cutTimeline()); }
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A floor's pairs with the renders beside it.
struct Pairs {
  std::vector<double> ours, floor, oursCPU, floorCPU;
  // One line: ours, the floor and ours over it, in seconds and in
  // processor seconds, as medians of the pairs.
  void print(const char* name) const {
    const double o = median(ours), f = median(floor), oc = median(oursCPU), fc = median(floorCPU);
    fmt::print(
        "render against {} ({} pairs): ours {:.2f} s, floor {:.2f} s, ratio {:.2f}; "
        "processor ours {:.2f} s, floor {:.2f} s, ratio {:.2f}\n",
        name, ours.size(), o, f, o / f, oc, fc, oc / fc);
  }
};

void BM_Render(benchmark::State& state) {
  jobs::MapFrameBlocks();  // as the backend holds its frames
  bench::cutFilm();
  testdir::TempDir floorDir("tulvo-render-bench-floor");
  Pairs filter, demuxer;
  std::vector<double> checked;
  double ffmpegMiB = 0;
  for (auto _ : state) {
    // Each floor next to a render of its own, so both meet the same load.
    for (Pairs* pairs : {&filter, &demuxer}) {
      double cpu = 0;
      pairs->floor.push_back(
          pairs == &filter
              ? concatFilterSeconds(floorDir / "filter.mp4", &cpu)
              : concatDemuxerSeconds(floorDir / "cuts.txt", floorDir / "demuxer.mp4", &cpu));
      pairs->floorCPU.push_back(cpu);
      const Timings t = renderSeconds();
      pairs->ours.push_back(t.made);
      pairs->oursCPU.push_back(t.cpu);
      checked.push_back(t.checked);
      ffmpegMiB = std::max(ffmpegMiB, t.ffmpegMiB);
    }
  }
  filter.print("the concat filter");
  demuxer.print("the concat demuxer");
  // As many compositors as the render draws with.
  const int workers = [] {
    Project pr;
    return deliver::RenderWorkers(nullptr, *pr.tl, W, H);
  }();
  state.counters["render_s"] = median(filter.ours);
  state.counters["with_check_s"] = median(checked);
  state.counters["concat_filter_s"] = median(filter.floor);
  state.counters["concat_demuxer_s"] = median(demuxer.floor);
  state.counters["draw_only_s"] = drawSeconds(1);
  state.counters["draw_workers_s"] = drawSeconds(workers);
  state.counters["workers"] = workers;
  state.counters["backend_peak_MiB"] = peakMiB();
  state.counters["ffmpeg_peak_MiB"] = ffmpegMiB;
}
BENCHMARK(BM_Render)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
