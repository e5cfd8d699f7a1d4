// Fetching a 200 MiB runtime part from a local download server against
// curl fetching the same file from it, in interleaved pairs: the manager's
// download (to the verified archive, digest included) and its whole install
// (unpacked), and how much the process's peak memory grows meanwhile.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "internal/runtime/manager.h"
#include "internal/testdir/archive.h"
#include "internal/testdir/download_stand_in.h"
#include "internal/testdir/file_bytes.h"
#include "internal/testdir/testdir.h"
#include "bench/bench_ffmpeg.h"
#include "bench/floor_pairs.h"
#include "bench/noise_bytes.h"
#include "bench/peak_memory.h"

namespace {

using namespace tulvo;
using bench::cpuSeconds;
using bench::resetPeak;
using bench::statusKiB;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr size_t kSize = size_t(200) << 20;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The archive both sides fetch, built once and kept in memory. The component's size and digest are
// taken from the finished archive's own bytes, so they describe exactly what the server hands out.
struct Part {
  testdir::TempDir dir{"tulvo-runtime-bench"};
  std::string archive;
  runtime::Component comp;
  Part() {
    // 64 KiB short of kSize, which leaves room for the tar headers, the small script and the
    // padding: 209,715,200 - 65,536 = 209,649,664 bytes of payload.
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

using tulvo::bench::median;

void BM_RuntimeDownload(benchmark::State& state) {
  // Static, so a repeated call of this function does not build the archive again.
  static Part p;
  testdir::DownloadStandIn server(p.archive);
  // Pairs, each curl and then the manager. Processor seconds are this
  // process's (the server, and the manager's threads) and curl's own.
  std::vector<double> fetched, installed, curled, ourCPU, curlCPU;
  int64_t grown = 0;
  const auto curl = [&] {
    const std::string curlOut = p.dir / "curl.out";
    // The children's usage counts only processes already waited for. std::system waits for its
    // shell, so the reading taken after it holds all of curl's time.
    const double self0 = cpuSeconds(RUSAGE_SELF), child0 = cpuSeconds(RUSAGE_CHILDREN);
    const auto c0 = Clock::now();
    // With -f an HTTP error gives a non-zero exit, so an error page is never timed as a download.
    if (std::system(fmt::format("curl -sf -o {} {}/part.tar", curlOut, server.URL()).c_str()) != 0)
      throw std::runtime_error("curl failed");
    curled.push_back(since(c0));
    curlCPU.push_back(cpuSeconds(RUSAGE_SELF) - self0 + cpuSeconds(RUSAGE_CHILDREN) - child0);
    fs::remove(curlOut);
  };
  const auto ours = [&] {
    const std::string rt = p.dir / "rt";
    fs::remove_all(rt);
    // The high-water mark restarts before the resident size is read, so the growth below belongs
    // to this round and leaves out the archive already in memory.
    resetPeak();
    const long before = statusKiB("VmRSS");
    runtime::Manager m(rt, server.URL(), "", {p.comp});
    // Subscribed before Get, so the queue is in place when the first states come.
    auto [q, end] = m.Subscribe();
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const auto t0 = Clock::now();
    m.Get({"tool"});
    double unpacking = 0;
    for (;;) {
      runtime::State s;
      // TryNext does not wait, so the loop polls: a state is seen some 200 microseconds late at
      // most, plus the scheduler's delay.
      if (!q->TryNext(s)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      // The first "unpacking" marks the end of the download. Time and processor seconds are both
      // taken here, so unpacking counts only towards the install.
      if (s.state == "unpacking" && unpacking == 0) {
        unpacking = since(t0);
        ourCPU.push_back(cpuSeconds(RUSAGE_SELF) - cpu0);
      }
      if (s.state == "ready") break;
      // Without this throw a failed install would leave the loop polling forever.
      if (s.state == "failed") throw std::runtime_error(s.detail);
    }
    installed.push_back(since(t0));
    fetched.push_back(unpacking);
    // The largest growth of all rounds is kept, not a median. The server runs in this process, so
    // its buffers count too.
    grown = std::max(grown, statusKiB("VmHWM") - before);
    end();
    fs::remove_all(rt);
  };
  // Each goes first in every other pair, so neither always inherits the
  // other's dirty pages.
  bool curlFirst = true;
  for (auto _ : state) {
    if (curlFirst) {
      curl();
      ours();
    } else {
      ours();
      curl();
    }
    curlFirst = !curlFirst;
  }
  // For example, curl at 0.30 s and the manager at 0.25 s give 1.2.
  const double ratio = median(curled) / median(fetched);  // above 1: faster than curl
  state.counters["manager_download_s"] = median(fetched);
  state.counters["manager_install_s"] = median(installed);
  state.counters["curl_s"] = median(curled);
  state.counters["ratio_download"] = ratio;
  state.counters["peak_growth_KiB"] = double(grown);
  std::printf(
      "Runtime part of %zu MiB (medians of %zu pairs): download %.3f s; curl %.3f s; ratio %.2f "
      "(goal 0.9 or more); processor s %.3f against %.3f; install %.3f s; peak growth %lld KiB\n",
      kSize >> 20, fetched.size(), median(fetched), median(curled), ratio, median(ourCPU),
      median(curlCPU), median(installed), static_cast<long long>(grown));
}
// Wall time is what counts, as the work runs in curl and in other threads. Of the 15 pairs curl
// goes first in 8.
BENCHMARK(BM_RuntimeDownload)->Iterations(15)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
