// One timeline.insert over loopback HTTP against the release backend, as
// an op (POST /api/ops/timeline.insert) and as the same engine command
// through POST /api/timelines/{id}/apply, the two in turns on one backend.
// Each insert is undone untimed, so every request meets the same 50-clip
// timeline. Reports p50 (the ratio is of these) and p99.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/backend_run.h"
#include "bench/bench_project.h"
#include "bench/floor_pairs.h"
#include "internal/engine/session/engine.h"

namespace {

using steady = std::chrono::steady_clock;
namespace bench = tulvo::bench;
using tulvo::bench::BackendRun;
using tulvo::bench::Client;
using json = nlohmann::json;

constexpr int kClips = 50;
constexpr int kRequests = 2000;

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

// The op and the apply route in turns, each request timed and undone
// untimed, on one backend.
void BM_InsertOpAgainstApply(benchmark::State& state) {
  BackendRun backend(TULVO_BACKEND);
  Client c(backend.port, backend.token);
  Setup s = openProject(backend, c);
  const std::string undo = "/api/timelines/" + s.timeline + "/undo" + s.in;
  int failed = 0;
  auto insert = [&](const std::string& target, const std::string& body) {
    auto t0 = steady::now();
    auto a = c.Do("POST", target, body);
    const double ms = std::chrono::duration<double, std::milli>(steady::now() - t0).count();
    if (a.status != 200 || a.body.find("\"status\":\"ok\"") == std::string::npos) ++failed;
    c.Do("POST", undo, "{}");
    return ms;
  };
  std::vector<double> op, apply;
  for (auto _ : state) {
    auto byOp = [&] {
      op.push_back(insert("/api/ops/timeline.insert" + s.in,
                          R"({"src":"s1","in":0,"len":10,"at":100,"a":"-"})"));
      return op.back();
    };
    auto byApply = [&] {
      apply.push_back(
          insert("/api/timelines/" + s.timeline + "/apply" + s.in,
                 R"({"ops":[{"op":"insert","src":"s1","in":0,"len":10,"at":100,"a":"-"}]})"));
      return apply.back();
    };
    bench::report(state, bench::interleaved(kRequests, byOp, byApply), "op_p50_ms", "apply_p50_ms");
  }
  state.counters["op_p99_ms"] = at(op, 0.99);
  state.counters["apply_p99_ms"] = at(apply, 0.99);
  state.counters["failed"] = failed;
}
BENCHMARK(BM_InsertOpAgainstApply)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
