// A script run that does nothing (a draft, a token, a folder, the process
// and reading its folder back) against its interpreter running the same
// runner and script directly, with and without the bubblewrap sandbox.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench/open_project.h"
#include "internal/osproc/run.h"
#include "internal/server/scripts/run_script.h"
#include "internal/server/scripts/sandbox.h"

namespace tulvo::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 10;

// One run of "pass" as the backend starts it, without the backend around it.
double direct(const scripts::ScriptSetup& setup, bool sandboxed) {
  osproc::Command cmd = scripts::ScriptCommand(setup, sandboxed);
  const auto start = Clock::now();
  osproc::Ran ran = osproc::Run({}, osproc::ProbeTime, cmd, osproc::Collect::combined);
  if (!ran.status.ok()) throw std::runtime_error(ran.output + ran.status.error().message());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PassScript(benchmark::State& state) {
  const bool sandboxed = state.range(0) != 0;
  if (sandboxed && !scripts::Sandboxed()) {
    state.SkipWithError("bubblewrap can't make namespaces here");
    return;
  }
  scripts::UseSandbox(sandboxed);
  OpenProject p("tulvo-script-bench");
  p.host.Python = "python3";
  p.host.Client = std::string(TULVO_SOURCE_DIR) + "/python";
  p.host.App = p.dir / "data";
  engine::Project record;
  record.id = "p1";
  record.name = "Bench";
  record.fps = 25;
  record.w = 1920;
  record.h = 1080;
  p.open(record, engine::Timeline{});
  const server::Server s = p.view();

  testdir::TempDir peer("tulvo-script-bench-peer");
  std::ofstream(peer / "script.py") << "pass\n";
  const scripts::ScriptSetup setup{.python = scripts::PythonOf("python3"),
                                   .runner = p.host.Client + "/tulvo/sandbox.py",
                                   .client = p.host.Client,
                                   .folder = peer.path,
                                   .project = p.dir.path,
                                   .app = p.host.App,
                                   .timeout = 120};
  for (auto _ : state) {
    double ours = 0, alone = 0;
    for (int i = 0; i < kRuns; ++i) {
      const auto start = Clock::now();
      scripts::ToolOut out = scripts::RunScript(s, {}, {}, p.tl->id, "pass\n", "", "", 120);
      ours += std::chrono::duration<double>(Clock::now() - start).count();
      if (out.IsErr) throw std::runtime_error(out.Result.dump());
      alone += direct(setup, sandboxed);
    }
    state.counters["run_ms"] = ours / kRuns * 1000;
    state.counters["python_alone_ms"] = alone / kRuns * 1000;
    state.counters["ratio"] = ours / alone;
  }
  scripts::UseSandbox(std::nullopt);
}
BENCHMARK(BM_PassScript)
    ->ArgName("bwrap")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tulvo::bench
