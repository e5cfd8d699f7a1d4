// Listening to ten minutes of music-like sound (a kick on every beat at
// 120 a minute under chords that change every two bars, as an imported
// source's AAC sound) against its floor in the same run: FFmpeg decoding
// the same file to the mono samples Listen reads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "internal/audio/listen.h"
#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;
using bench::Clock;

constexpr int kSeconds = 600;

// A kick, then a three-note chord whose root climbs a fourth every 8 s.
constexpr const char* kMusic =
    "0.5*exp(-25*mod(t\\,0.5))*sin(2*PI*55*t)"
    "+0.08*sin(2*PI*220*pow(2\\,mod(floor(t/8)\\,4)*5/12)*t)"
    "+0.06*sin(2*PI*277.2*pow(2\\,mod(floor(t/8)\\,4)*5/12)*t)"
    "+0.05*sin(2*PI*329.6*pow(2\\,mod(floor(t/8)\\,4)*5/12)*t)";

const std::vector<std::string> kToSamples = {"-ac", "1",     "-ar", std::to_string(audio::HearRate),
                                             "-f",  "f32le", "-"};

struct Music {
  testdir::TempDir dir{"tulvo-listen-bench"};
  std::string file = dir / "music.m4a";
  std::vector<double> x;
  Music() {
    bench::ffmpeg({"-f", "lavfi", "-i",
                   fmt::format("aevalsrc={0}|{0}:s=48000:d={1}", kMusic, kSeconds), "-c:a", "aac",
                   "-b:a", "192k", file});
    std::vector<std::string> args = {"-v", "error", "-nostdin", "-i", file};
    args.insert(args.end(), kToSamples.begin(), kToSamples.end());
    osproc::Ran ran = osproc::Output({}, osproc::DecodeTime, "ffmpeg", args);
    if (!ran.status) throw std::runtime_error(ran.status.error().message());
    x.resize(ran.output.size() / 4);
    for (size_t i = 0; i < x.size(); ++i) {
      float v;
      std::memcpy(&v, ran.output.data() + 4 * i, 4);
      x[i] = v;
    }
  }
};

void BM_Listen(benchmark::State& state) {
  static Music m;
  std::vector<std::string> decode = {"-i", m.file};
  decode.insert(decode.end(), kToSamples.begin(), kToSamples.end());
  double secs = 0, floorSecs = 0;
  for (auto _ : state) {
    floorSecs += bench::pipedSeconds(decode, m.x.size() * 4);
    const auto start = Clock::now();
    audio::Hearing h = audio::Listen(m.x, 0, audio::KeptFPS);
    secs += bench::secondsSince(start);
    if (h.bpm < 115 || h.bpm > 125) throw std::runtime_error(fmt::format("heard {} bpm", h.bpm));
    benchmark::DoNotOptimize(h);
  }
  const double runs = double(state.iterations());
  state.counters["listen_s"] = secs / runs;
  state.counters["decode_s"] = floorSecs / runs;
  state.counters["ratio"] = secs / floorSecs;
}
BENCHMARK(BM_Listen)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
