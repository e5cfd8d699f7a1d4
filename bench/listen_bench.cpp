// Listening to ten minutes of music-like sound (a kick on every beat at
// 120 a minute under chords that change every two bars, as an imported
// source's AAC sound): the file decoded to the mono samples Listen reads
// and listened to, against its floor in the same run, in turns: FFmpeg
// decoding the same file to the same samples on a pipe that is read and
// dropped.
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

constexpr int kSeconds = 600;

// A kick, then a three-note chord whose root climbs a fourth every 8 s.
constexpr const char* kMusic =
    "0.5*exp(-25*mod(t\\,0.5))*sin(2*PI*55*t)"
    "+0.08*sin(2*PI*220*pow(2\\,mod(floor(t/8)\\,4)*5/12)*t)"
    "+0.06*sin(2*PI*277.2*pow(2\\,mod(floor(t/8)\\,4)*5/12)*t)"
    "+0.05*sin(2*PI*329.6*pow(2\\,mod(floor(t/8)\\,4)*5/12)*t)";

const std::vector<std::string> kToSamples = {"-ac", "1",     "-ar", std::to_string(audio::HearRate),
                                             "-f",  "f32le", "-"};

// The file's sound as the mono samples Listen reads.
std::vector<double> samplesOf(const std::string& file) {
  std::vector<std::string> args = {"-v", "error", "-nostdin", "-i", file};
  args.insert(args.end(), kToSamples.begin(), kToSamples.end());
  osproc::Ran ran = osproc::Output({}, osproc::DecodeTime, "ffmpeg", args);
  if (!ran.status) throw std::runtime_error(ran.status.error().message());
  std::vector<double> x(ran.output.size() / 4);
  for (size_t i = 0; i < x.size(); ++i) {
    float v;
    std::memcpy(&v, ran.output.data() + 4 * i, 4);
    x[i] = v;
  }
  return x;
}

struct Music {
  testdir::TempDir dir{"tulvo-listen-bench"};
  std::string file = dir / "music.m4a";
  size_t samples = 0;
  Music() {
    bench::ffmpeg({"-f", "lavfi", "-i",
                   fmt::format("aevalsrc={0}|{0}:s=48000:d={1}", kMusic, kSeconds), "-c:a", "aac",
                   "-b:a", "192k", file});
    samples = samplesOf(file).size();
  }
};

void BM_Listen(benchmark::State& state) {
  static Music m;
  std::vector<std::string> decode = {"-i", m.file};
  decode.insert(decode.end(), kToSamples.begin(), kToSamples.end());
  // The source's sound read to samples and listened to, as an import does.
  auto listen = [&] {
    return bench::timed([&] {
      audio::Hearing h = audio::Listen(samplesOf(m.file), 0, audio::KeptFPS);
      if (h.bpm < 115 || h.bpm > 125) throw std::runtime_error(fmt::format("heard {} bpm", h.bpm));
      benchmark::DoNotOptimize(h);
    });
  };
  auto floor = [&] { return bench::timed([&] { bench::pipedSeconds(decode, m.samples * 4); }); };
  bench::Paired p;
  for (auto _ : state) p = bench::interleaved(bench::kPairs, listen, floor);
  bench::report(state, p, "listen_s", "decode_s");
  bench::reportCpu(state, p, "listen_cpu_s", "decode_cpu_s");
}
BENCHMARK(BM_Listen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
