// Fetching a 200 MiB runtime part from a local download server against
// curl fetching the same file from it in the same run: the manager's
// download (to the verified archive, digest included) and its whole install
// (unpacked), and how much the process's peak memory grows meanwhile.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "internal/runtime/manager.h"
#include "internal/testdir/archive.h"
#include "internal/testdir/download_stand_in.h"
#include "internal/testdir/file_bytes.h"
#include "internal/testdir/testdir.h"
#include "bench/noise_bytes.h"
#include "bench/peak_memory.h"

namespace {

using namespace tulvo;
using bench::resetPeak;
using bench::statusKiB;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr size_t kSize = size_t(200) << 20;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Part {
  testdir::TempDir dir{"tulvo-runtime-bench"};
  std::string archive;
  runtime::Component comp;
  Part() {
    const std::string payload = bench::NoiseBytes(kSize - (64 << 10));
    testdir::MakeArchive(dir / "part.tar", "tar",
                         {{.name = "bin/tool", .content = "#!/bin/sh\n", .mode = 0755},
                          {.name = "share/payload", .content = payload}});
    archive = testdir::ReadFile(dir / "part.tar");
    const std::string hex = testdir::Sha256Hex(archive);
    comp = {.name = "tool", .version = "1", .file = "part.tar", .size = int64_t(archive.size()),
            .sha256 = hex, .bins = {{"tool", "bin/tool"}}};
  }
};

void BM_RuntimeDownload(benchmark::State& state) {
  static Part p;
  testdir::DownloadStandIn server(p.archive);
  double fetched = 0, installed = 0, curled = 0;
  int64_t grown = 0;
  for (auto _ : state) {
    const std::string curlOut = p.dir / "curl.out";
    const auto c0 = Clock::now();
    if (std::system(fmt::format("curl -sf -o {} {}/part.tar", curlOut, server.URL()).c_str()) != 0)
      throw std::runtime_error("curl failed");
    curled += since(c0);
    fs::remove(curlOut);

    const std::string rt = p.dir / "rt";
    fs::remove_all(rt);
    resetPeak();
    const long before = statusKiB("VmRSS");
    runtime::Manager m(rt, server.URL(), "", {p.comp});
    auto [q, end] = m.Subscribe();
    const auto t0 = Clock::now();
    m.Get({"tool"});
    double unpacking = 0;
    for (;;) {
      runtime::State s;
      if (!q->TryNext(s)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      if (s.state == "unpacking" && unpacking == 0) unpacking = since(t0);
      if (s.state == "ready") break;
      if (s.state == "failed") throw std::runtime_error(s.detail);
    }
    installed += since(t0);
    fetched += unpacking;
    grown = std::max(grown, statusKiB("VmHWM") - before);
    end();
  }
  const double n = double(state.iterations());
  state.counters["manager_download_s"] = fetched / n;
  state.counters["manager_install_s"] = installed / n;
  state.counters["curl_s"] = curled / n;
  state.counters["ratio_download"] = curled / fetched;  // above 1: faster than curl
  state.counters["peak_growth_KiB"] = double(grown);
}
BENCHMARK(BM_RuntimeDownload)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
