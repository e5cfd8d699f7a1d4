// The release backend's memory over six renders of the same timeline (the
// twelve straight cuts of render_bench) through its routes: its resident
// memory at rest after each render and its peak during it. The floor is
// the rest after the first render: each later line gives its rest and peak
// against the first's, and the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/backend_run.h"
#include "bench/cut_film.h"
#include "internal/engine/session/engine.h"

namespace {

using namespace tulvo;
using bench::BackendRun;
using bench::Client;
using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr int kRenders = 6;

// A project folder holding the cut, as an editor leaves it.
void writeProject(const std::string& dir) {
  auto e = engine::Engine::Open(bench::cutProject(), {}, dir);
  if (!e) throw std::runtime_error("no bench project: " + e.error().message());
  (*e)->NewTimelineFrom("Bench", bench::cutTimeline());
  if (!(*e)->SaveProject()) throw std::runtime_error("no bench project");
  (*e)->Close();
}

// A line of the backend's /proc status in MiB ("VmRSS", "VmHWM").
double statusMiB(pid_t pid, const std::string& key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  throw std::runtime_error("no " + key);
}

// Starts the backend's peak ("VmHWM") again from its resident size now.
void resetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// Queues a render of the timeline and waits for it to end done; its file
// goes, so six renders do not fill the disk.
void render(Client& c, const std::string& in, const std::string& timeline) {
  auto queued =
      c.Do("POST", "/api/jobs" + in, json{{"timeline", timeline}, {"preset", "h264"}}.dump());
  if (queued.status != 200) throw std::runtime_error("not queued: " + queued.body);
  const std::string id = json::parse(queued.body)["id"];
  for (;;) {
    std::this_thread::sleep_for(100ms);
    const json listed = json::parse(c.Do("GET", "/api/jobs" + in).body);
    for (const auto& job : listed["jobs"]) {
      if (job["id"] != id) continue;
      const std::string status = job["status"];
      if (status == "done") {
        std::filesystem::remove(job["path"].get<std::string>());
        return;
      }
      if (status == "failed" || status == "cancelled")
        throw std::runtime_error("the render " + id + " ended " + status + ": " +
                                 job.value("error", ""));
    }
  }
}

void BM_RenderMemory(benchmark::State& state) {
  bench::cutFilm();
  for (auto _ : state) {
    BackendRun backend(TULVO_BACKEND);
    Client c(backend.port, backend.token);
    const std::string dir = backend.data / "cut-project";
    writeProject(dir);
    const std::string in = bench::OpenProject(c, dir);
    const std::string timeline = bench::TimelineNamed(c, in, "Bench");
    const double opened_mib = statusMiB(backend.pid, "VmRSS");
    std::vector<double> rest, peak;
    for (int i = 0; i < kRenders; ++i) {
      resetPeak(backend.pid);
      render(c, in, timeline);
      // At rest: the job's threads and children are gone.
      std::this_thread::sleep_for(1s);
      rest.push_back(statusMiB(backend.pid, "VmRSS"));
      peak.push_back(statusMiB(backend.pid, "VmHWM"));
    }
    fmt::print("opened: rest {:.0f} MiB\n", opened_mib);
    for (int i = 0; i < kRenders; ++i)
      fmt::print(
          "render {}: rest {:.0f} MiB, floor (rest after the first) {:.0f} MiB, ratio {:.2f}; "
          "peak {:.0f} MiB, first peak {:.0f} MiB, ratio {:.2f}\n",
          i + 1, rest[i], rest[0], rest[i] / rest[0], peak[i], peak[0], peak[i] / peak[0]);
    state.counters["opened_MiB"] = opened_mib;
    state.counters["rest_first_MiB"] = rest.front();
    state.counters["rest_last_MiB"] = rest.back();
    state.counters["rest_ratio"] = rest.back() / rest.front();
    state.counters["peak_first_MiB"] = peak.front();
    state.counters["peak_last_MiB"] = peak.back();
    state.counters["peak_ratio"] = peak.back() / peak.front();
  }
}
BENCHMARK(BM_RenderMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
