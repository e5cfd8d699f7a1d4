// Importing media through the whole one-file pipeline (probe, proxy,
// posters, look, sound) against its floor, FFmpeg alone making the same
// proxy with the proxy pass's own arguments, in turns file by file: the
// medians of a file's seconds.
// Also the peak memory of the process and its children during an import,
// which must not grow with the file's length. The clips are made with
// FFmpeg once, in a folder kept in temp space for later runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/floor_pairs.h"
#include "bench/peak_memory.h"
#include "internal/engine/session/engine.h"
#include "internal/project/ff.h"
#include "internal/project/rates.h"
#include "internal/server/host/host.h"
#include "internal/server/projects/import_one.h"
#include "internal/testdir/testdir.h"

namespace {

namespace fs = std::filesystem;
using namespace tulvo;
using Clock = std::chrono::steady_clock;

constexpr int kClips = 10;

std::string mediaDir() {
  const fs::path dir = fs::temp_directory_path() / "tulvo-import-bench";
  fs::create_directories(dir);
  return dir.string();
}

// A clip of testsrc2 with a sine, made once.
std::string clip(const std::string& name, const std::string& size, int seconds, int tone) {
  const std::string path = mediaDir() + "/" + name;
  if (fs::exists(path)) return path;
  const std::string tmp = mediaDir() + "/.making-" + name;
  const std::string cmd =
      "ffmpeg -v error -y -nostdin -f lavfi -i testsrc2=s=" + size +
      ":r=25:d=" + std::to_string(seconds) + " -f lavfi -i sine=f=" + std::to_string(tone) +
      ":r=48000:d=" + std::to_string(seconds) +
      " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest -f mp4 " + tmp;
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg could not make " + name);
  fs::rename(tmp, path);
  return path;
}

using bench::PeakMemory;

// A project of 25 fps with its engine, as the import queue sees it.
struct Project {
  testdir::TempDir dir{"tulvo-import-bench-project"};
  server::Host host;
  server::Proj proj;
  Project() {
    engine::Project p;
    p.id = "p1";
    p.name = "Bench";
    p.fps = 25;
    p.w = 1920;
    p.h = 1080;
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    proj.Eng.store(std::shared_ptr<engine::Engine>(std::move(*e)));
  }
  ~Project() {
    if (auto e = proj.Eng.load()) e->Close();
  }
  server::Server S() { return server::Server{&host, &proj}; }
};

// Seconds spent under each step text, summed over imports.
struct StepTimes {
  std::map<std::string, double> seconds;
  double total = 0;

  void Import(Project& p, const std::string& path, const std::string& id) {
    std::mutex mu;
    std::string step = "Reading";
    Clock::time_point since = Clock::now();
    const Clock::time_point start = since;
    server::MakeHooks hooks;
    hooks.set = [&](std::string now, double) {
      std::lock_guard lock(mu);
      if (now == step) return;
      const auto t = Clock::now();
      seconds[step] += std::chrono::duration<double>(t - since).count();
      step = std::move(now);
      since = t;
    };
    server::ImportFile file{.id = id, .name = fs::path(path).filename().string(), .path = path};
    auto made = server::MakeSource({}, p.S(), file, hooks);
    if (!made) throw std::runtime_error(made.error().message());
    const auto end = Clock::now();
    seconds[step] += std::chrono::duration<double>(end - since).count();
    total += std::chrono::duration<double>(end - start).count();
  }
};

// The proxy pass alone: the arguments the pipeline gives a 1080p25
// Rec.709 clip without alpha or holds.
bench::Took proxyAlone(const std::string& clip, const std::string& out) {
  engine::Source src;
  const std::string chain =
      server::ProxyChain(server::ScaleTo(server::DefaultProxy), false, "", src);
  return bench::timed([&] {
    errs::Status st = project::FFWatch(
        {}, [](double) {}, server::ProxyArgs(clip, 0, chain, project::RateArg(25), 12, out), 10);
    if (!st) throw std::runtime_error(st.error().message());
  });
}

void BM_ImportTenClips(benchmark::State& state) {
  std::vector<std::string> clips;
  for (int i = 0; i < kClips; ++i)
    clips.push_back(clip("hd" + std::to_string(i) + ".mp4", "1920x1080", 10, 300 + 50 * i));
  for (auto _ : state) {
    testdir::TempDir out{"tulvo-import-bench-floor"};
    Project p;
    StepTimes times;
    PeakMemory peak;
    // Each clip's import and its proxy alone in turns: a machine whose load
    // moves moves both alike.
    int imported = 0, alone = 0;
    auto import = [&] {
      const int i = imported++;
      return bench::timed([&] { times.Import(p, clips[i], "hd" + std::to_string(i)); });
    };
    auto proxy = [&] {
      const int i = alone++;
      return proxyAlone(clips[i], out / ("plate" + std::to_string(i) + ".mp4"));
    };
    const bench::Paired pair = bench::interleaved(kClips, import, proxy);
    state.counters["peak_MiB"] = peak.StopMiB();
    bench::report(state, pair, "import_s", "proxy_alone_s");
    bench::reportCpu(state, pair, "import_cpu_s", "proxy_alone_cpu_s");
    // Each step's share of the import: reach and probe ("Reading"), the
    // proxy, its posters and strip beside the look ("Making the proxy"),
    // what is left of the look, and what is left of the sound.
    for (const auto& [step, secs] : times.seconds)
      state.counters["share " + step] = secs / times.total;
  }
}
BENCHMARK(BM_ImportTenClips)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same small picture for ten seconds and for an hour: the peak must
// stay where it is.
void BM_PeakMemoryByLength(benchmark::State& state) {
  const std::string shortClip = clip("small10s.mp4", "320x180", 10, 440);
  const std::string hourClip = clip("small1h.mp4", "320x180", 3600, 440);
  for (auto _ : state) {
    double peaks[2], secs[2];
    int k = 0;
    for (const std::string& path : {shortClip, hourClip}) {
      Project p;
      StepTimes times;
      PeakMemory peak;
      times.Import(p, path, "small");
      peaks[k] = peak.StopMiB();
      secs[k++] = times.total;
    }
    state.counters["peak_10s_MiB"] = peaks[0];
    state.counters["peak_1h_MiB"] = peaks[1];
    state.counters["ratio"] = peaks[1] / peaks[0];
    state.counters["import_1h_s"] = secs[1];
  }
}
BENCHMARK(BM_PeakMemoryByLength)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
