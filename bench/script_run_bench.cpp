// A script run that does nothing (a draft, a token, a folder, the process
// and reading its folder back) against its interpreter running the same
// runner and script directly, the two in turns, with and without the
// bubblewrap sandbox.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench/floor_pairs.h"
#include "bench/open_project.h"
#include "internal/osproc/run.h"
#include "internal/server/scripts/run_script.h"
#include "internal/server/scripts/sandbox.h"

namespace tulvo::bench {
namespace {

namespace fs = std::filesystem;
constexpr int kRuns = 10;

// One run of "pass" as the backend starts it, without the backend around it.
bench::Took direct(const scripts::ScriptSetup& setup, bool sandboxed) {
  osproc::Command cmd = scripts::ScriptCommand(setup, sandboxed);
  return bench::timed([&] {
    osproc::Ran ran = osproc::Run({}, osproc::ProbeTime, cmd, osproc::Collect::combined);
    if (!ran.status.ok()) throw std::runtime_error(ran.output + ran.status.error().message());
  });
}

void BM_PassScript(benchmark::State& state) {
  const bool sandboxed = state.range(0) != 0;
  if (errs::Result<bool> made = scripts::Sandboxed(); sandboxed && !made) {
    state.SkipWithError(made.error().message().c_str());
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
                                   .timeout = 120};
  auto run = [&] {
    scripts::ToolOut out;
    const bench::Took took =
        bench::timed([&] { out = scripts::RunScript(s, {}, {}, p.tl->id, "pass\n", "", "", 120); });
    if (out.IsErr) throw std::runtime_error(out.Result.dump());
    return took;
  };
  bench::Paired paired;
  for (auto _ : state)
    paired = bench::interleaved(kRuns, run, [&] { return direct(setup, sandboxed); });
  bench::report(state, paired, "run_ms", "python_alone_ms", 1e3);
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
