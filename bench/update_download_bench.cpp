// The shell's download of a 200 MiB update package from a local HTTPS feed,
// signature check included: how much the process's peak memory grows over
// it, against the package's own size, the least a download kept in memory
// can hold.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/noise_bytes.h"
#include "bench/peak_memory.h"
#include "shell/update/feed.h"
#include "shell/update/feed_stand_in_test.h"
#include "shell/update/signing_test.h"

namespace {

using namespace tulvo;

constexpr size_t kSize = size_t(200) << 20;

struct Served {
  shell::FeedStandIn feed;
  shell::SigningKey key;
  shell::Release release;
  Served() {
    {
      const std::string package = bench::NoiseBytes(kSize);
      feed.File("p", package);
      release = {.current = "0.1.130", .version = "0.1.131", .url = feed.URL("/p"),
                 .signature = key.Sign(package, "file:p\tversion:0.1.131"), .feedHost = "127.0.0.1"};
    }  // gone before anything is measured
    feed.Routes({{"/p", {{"file", "p"}}}});
  }
};

void BM_UpdateDownload(benchmark::State& state) {
  static Served s;
  const shell::Feed settings{{s.feed.URL("/m.json")}, s.key.Pubkey(), "t0k3n", s.feed.CA()};
  int64_t grown = 0;
  for (auto _ : state) {
    bench::resetPeak();
    const int64_t before = bench::statusKiB("VmRSS");
    auto package = shell::download_update(settings, s.release, {});
    if (!package) throw std::runtime_error(package.error().message());
    if (package->size() != kSize) throw std::runtime_error("the package came short");
    grown = std::max(grown, bench::statusKiB("VmHWM") - before);
  }
  const double size = double(kSize >> 10);
  state.counters["peak_growth_MiB"] = double(grown) / 1024;
  state.counters["package_MiB"] = size / 1024;
  state.counters["ratio"] = double(grown) / size;  // goal: at most 1.3
}
BENCHMARK(BM_UpdateDownload)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
