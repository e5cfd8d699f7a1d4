// The release backend's memory over a day of edits: a 5,000-clip timeline
// opened, then edited 200 times over loopback HTTP. The floor is the
// backend's resident memory right after the project opened; the run
// reports both and their ratio.
#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "bench/backend_run.h"
#include "bench/bench_project.h"
#include "internal/engine/session/engine.h"

namespace {

using tulvo::bench::BackendRun;
using tulvo::bench::Client;
using json = nlohmann::json;

constexpr int kClips = 5000;
constexpr int kEdits = 200;

// A project folder holding the long timeline, as an editor leaves it.
void writeProject(const std::string& dir) {
  using namespace tulvo::engine;
  auto e = Engine::Open(bench::benchProject(), {}, dir);
  if (!e) throw std::runtime_error("no bench project");
  (*e)->NewTimelineFrom("Long", bench::timelineOf(kClips));
  if (!(*e)->SaveProject()) throw std::runtime_error("no bench project");
  (*e)->Close();
}

// The child's resident set in MiB, from the kernel's own count.
double residentMiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  throw std::runtime_error("no VmRSS");
}

void BM_MemoryAfterEdits(benchmark::State& state) {
  for (auto _ : state) {
    BackendRun backend(TULVO_BACKEND);
    Client c(backend.port, backend.token);
    const std::string dir = backend.data / "long-project";
    writeProject(dir);
    const std::string in = tulvo::bench::OpenProject(c, dir);
    const std::string timeline = tulvo::bench::TimelineNamed(c, in, "Long");
    // Read once, as the page does on open, so the floor holds what an open
    // project holds.
    if (c.Do("GET", "/api/timelines/" + timeline + in).status != 200)
      throw std::runtime_error("timeline unread");
    const double opened_mib = residentMiB(backend.pid);

    const std::string apply = "/api/timelines/" + timeline + "/apply" + in;
    int failed = 0;
    for (int i = 0; i < kEdits; ++i) {
      // The last clip out past the end and back, as an artist nudges one.
      const int64_t at = int64_t{50} * kClips + (i % 2 ? 1000 : 0);
      auto a = c.Do("POST", apply,
                    R"({"ops":[{"op":"move","clip":"c)" + std::to_string(kClips) + R"(","at":)" +
                        std::to_string(at) + "}]}");
      if (a.status != 200 || a.body.find("\"status\":\"ok\"") == std::string::npos) ++failed;
    }
    const double edited_mib = residentMiB(backend.pid);
    state.counters["opened_MiB"] = opened_mib;
    state.counters["after_edits_MiB"] = edited_mib;
    state.counters["ratio"] = edited_mib / opened_mib;
    state.counters["failed"] = failed;
  }
}
BENCHMARK(BM_MemoryAfterEdits)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
