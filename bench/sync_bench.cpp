// Lining up two 10-minute recordings of one take by their sound: the whole
// of SyncAngles (both decodes to 8000 Hz, the envelopes, their correlation)
// against its floor in the same run, in turns: FFmpeg decoding both to
// 8000 Hz on a pipe that is read and dropped. As context, one FFT
// cross-correlation of the two sounds themselves, already in memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "internal/engine/session/engine.h"
#include "internal/ops/best_lag.h"
#include "internal/osproc/run.h"
#include "internal/server/host/host.h"
#include "internal/server/oprun/angle_sync.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;
using bench::ffmpeg;

constexpr int kSeconds = 600;

// The sound at 8000 Hz as numbers, read once outside the timing.
std::vector<double> samples(const std::string& file) {
  osproc::Ran ran = osproc::Output(
      {}, osproc::DecodeTime, "ffmpeg",
      {"-v", "error", "-nostdin", "-i", file, "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
  if (!ran.status) throw std::runtime_error(ran.status.error().message());
  std::vector<double> out(ran.output.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int16_t s;
    std::memcpy(&s, ran.output.data() + 2 * i, 2);
    out[i] = s;
  }
  return out;
}

// Two recorders of one 11-minute take, the second started 1.234 s later.
struct Take {
  testdir::TempDir dir{"tulvo-sync-bench"};
  std::string a = dir / "a.wav", b = dir / "b.wav";
  server::Host host;
  server::Proj proj;
  std::vector<double> soundA, soundB;
  Take() {
    const std::string whole = dir / "take.wav";
    ffmpeg({"-f", "lavfi", "-i",
            fmt::format("aevalsrc=0.3*sin(2*PI*(150+3*t)*t)*(1+0.5*sin(0.9*t))"
                        "+0.8*lt(mod(0.37*t*t+0.5*t\\,1)\\,0.02):s=48000:d={}",
                        kSeconds + 60),
            whole});
    ffmpeg({"-i", whole, "-af", fmt::format("atrim=start=1:duration={}", kSeconds), a});
    ffmpeg({"-i", whole, "-af", fmt::format("atrim=start=2.234:duration={}", kSeconds), b});
    engine::Project record;
    record.id = "bench";
    record.name = "Bench";
    record.fps = 25;
    for (auto [id, file] : {std::pair{"a", a}, std::pair{"b", b}}) {
      engine::Source s;
      s.id = s.name = id;
      s.frames = kSeconds * 25;
      s.fps = 25;
      s.audio = file;
      record.sources.push_back(s);
    }
    auto e = engine::Engine::Open(std::move(record), {}, dir / "project");
    if (!e) throw std::runtime_error(e.error().message());
    proj.Eng.store(std::shared_ptr<engine::Engine>(std::move(*e)));
    soundA = samples(a);
    soundB = samples(b);
  }
};

Take& take() {
  static Take t;
  return t;
}

void BM_SyncAngles(benchmark::State& state) {
  Take& t = take();
  const server::Server s{&t.host, &t.proj};
  auto sync = [&] {
    return bench::timed([&] {
      auto angles = oprun::SyncAngles(s, {}, {"a", "b"}, "sound", 25);
      if (!angles) throw std::runtime_error(angles.error().message());
      if ((*angles)[1].offset != -31)
        throw std::runtime_error(fmt::format("lined up at {}", (*angles)[1].offset));
    });
  };
  // Both sounds decoded as SyncAngles must, and nothing more.
  auto floor = [&] {
    return bench::timed([&] {
      for (const std::string& file : {t.a, t.b})
        bench::pipedSeconds({"-i", file, "-ac", "1", "-ar", "8000", "-f", "s16le", "-"},
                            size_t(kSeconds) * 8000 * 2);
    });
  };
  bench::Paired p;
  for (auto _ : state) p = bench::interleaved(bench::kPairs, sync, floor);
  bench::report(state, p, "sync_s", "decode_s");
  bench::reportCpu(state, p, "sync_cpu_s", "decode_cpu_s");
  // As context: one FFT cross-correlation of the two sounds themselves,
  // already in memory, which the envelopes spare.
  state.counters["fft_s"] = bench::timed([&] {
                              ops::Lag direct = ops::BestLag(t.soundA, t.soundB);
                              benchmark::DoNotOptimize(direct);
                            }).value;
}
BENCHMARK(BM_SyncAngles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
