// One timeline.insert over loopback HTTP against the release backend, as
// an op (POST /api/ops/timeline.insert) and as the same engine command
// through POST /api/timelines/{id}/apply. Each insert is undone untimed, so
// every request meets the same 50-clip timeline. Reports p50 and p99.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/backend_run.h"
#include "bench/bench_project.h"
#include "internal/engine/session/engine.h"

namespace {

using steady = std::chrono::steady_clock;
using tulvo::bench::BackendRun;
using tulvo::bench::Client;
using json = nlohmann::json;

constexpr int kClips = 50;

// A project folder with the benchmarks' long source s1, as an editor leaves it.
void writeProject(const std::string& dir) {
  auto e = tulvo::engine::Engine::Open(tulvo::engine::bench::benchProject(), {}, dir);
  if (!e || !(*e)->SaveProject()) throw std::runtime_error("no bench project");
  (*e)->Close();
}

struct Setup {
  std::string in;  // ?project=<id>
  std::string timeline;
};

Setup openProject(BackendRun& backend, Client& c) {
  std::string dir = backend.data / "bench-project";
  writeProject(dir);
  auto opened = json::parse(c.Do("POST", "/api/projects/open", json{{"path", dir}}.dump()).body);
  Setup s{"?project=" + opened["id"].get<std::string>(), ""};
  auto listed = json::parse(c.Do("GET", "/api/timelines" + s.in).body);
  s.timeline = listed["timelines"][0]["id"];
  for (int i = 0; i < kClips; ++i)
    c.Do("POST", "/api/timelines/" + s.timeline + "/apply" + s.in,
         R"({"ops":[{"op":"insert","src":"s1","in":0,"len":25,"at":0,"a":"-"}]})");
  return s;
}

double at(std::vector<double>& ms, double q) {
  std::sort(ms.begin(), ms.end());
  return ms.empty() ? 0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
}

// Times one route's request; the undo after it is not timed.
void roundTrips(benchmark::State& state, bool asOp) {
  BackendRun backend(TULVO_BACKEND);
  Client c(backend.port, backend.token);
  Setup s = openProject(backend, c);
  const std::string target =
      asOp ? "/api/ops/timeline.insert" + s.in : "/api/timelines/" + s.timeline + "/apply" + s.in;
  const std::string body =
      asOp ? R"({"src":"s1","in":0,"len":10,"at":100,"a":"-"})"
           : R"({"ops":[{"op":"insert","src":"s1","in":0,"len":10,"at":100,"a":"-"}]})";
  const std::string undo = "/api/timelines/" + s.timeline + "/undo" + s.in;
  std::vector<double> ms;
  int failed = 0;
  for (auto _ : state) {
    auto t0 = steady::now();
    auto a = c.Do("POST", target, body);
    ms.push_back(std::chrono::duration<double, std::milli>(steady::now() - t0).count());
    state.PauseTiming();
    if (a.status != 200 || a.body.find("\"status\":\"ok\"") == std::string::npos) ++failed;
    c.Do("POST", undo, "{}");
    state.ResumeTiming();
  }
  state.counters["p50_ms"] = at(ms, 0.50);
  state.counters["p99_ms"] = at(ms, 0.99);
  state.counters["failed"] = failed;
}

void BM_InsertOp(benchmark::State& state) { roundTrips(state, true); }
void BM_InsertApply(benchmark::State& state) { roundTrips(state, false); }

BENCHMARK(BM_InsertOp)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_InsertApply)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
