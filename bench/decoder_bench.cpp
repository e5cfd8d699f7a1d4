// Frames per second of a 1080p H.264 clip through a clip decoder: frameAt
// of every frame, each made a float picture. Its floor is FFmpeg in the
// same run decoding the same clip at the same size to raw RGBA (16-bit
// with Deep) on a pipe that is read and dropped, the two in turns. Also the peak memory of a
// long 1080p clip read backwards, which must not grow with its length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/peak_memory.h"
#include "internal/engine/model/records.h"
#include "internal/osproc/run.h"
#include "internal/server/picture/decoder.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;
using Clock = std::chrono::steady_clock;

constexpr int W = 1920, H = 1080;
constexpr int kFrames = 200;

// A 1080p H.264 clip of the seconds, coded with the x264 arguments.
struct Clip {
  testdir::TempDir dir{"tulvo-decoder-bench"};
  std::string file = dir / "clip.mp4";
  Clip(int seconds, std::vector<std::string> coding) {
    std::vector<std::string> args = {
        "-v",   "error",  "-nostdin", "-y",
        "-f",   "lavfi",  "-i",       fmt::format("testsrc2=s={}x{}:r=25:d={}", W, H, seconds),
        "-c:v", "libx264"};
    args.insert(args.end(), coding.begin(), coding.end());
    args.insert(args.end(), {"-pix_fmt", "yuv420p", file});
    osproc::Ran ran = osproc::CombinedOutput({}, osproc::EncodeTime, "ffmpeg", args);
    if (!ran.status) throw std::runtime_error(ran.status.error().message() + ": " + ran.output);
  }
};

const Clip& clip() {
  static const Clip c(kFrames / 25, {"-preset", "veryfast"});
  return c;
}

bench::Took ffmpegRun(const std::string& file, bool deep) {
  const size_t frame = size_t(W) * H * (deep ? 8 : 4);
  return bench::timed([&] {
    bench::pipedSeconds({"-i", file, "-vf", fmt::format("scale={}:{}", W, H), "-pix_fmt",
                         deep ? "rgba64le" : "rgba", "-f", "rawvideo", "-"},
                        frame * kFrames);
  });
}

bench::Took decoderRun(const std::string& file, bool deep) {
  picture::CompOpts o{.W = W, .H = H, .FPS = 25, .Deep = deep};
  const picture::Spaces spaces;
  engine::Source s;
  s.id = "s";
  s.frames = kFrames;
  s.fps = 25;
  s.w = W;
  s.h = H;
  s.proxy = W;  // decoded at its own size
  s.media = {{"plate", "video", "", 0, file}};
  engine::Clip c;
  c.id = "c";
  c.len = kFrames;
  const picture::Layer l{.C = &c, .Src = &s, .A = 0, .B = kFrames};
  const picture::DecodeFor d{
      .O = o, .spaces = spaces, .file = [](std::string_view u) { return std::string(u); }};
  return bench::timed([&] {
    auto dec = picture::decoder({}, d, l, 0);
    if (!dec) throw std::runtime_error(dec.error().message());
    for (int64_t f = 0; f < kFrames; ++f) {
      auto pic = (*dec)->frameAt(f);
      if (!pic) throw std::runtime_error(pic.error().message());
      if ((*pic)->W != W) throw std::runtime_error("not decoded at 1080p");
      benchmark::DoNotOptimize((*pic)->P.data());
    }
  });
}

void BM_Decoder(benchmark::State& state) {
  const bool deep = state.range(0) != 0;
  const std::string& file = clip().file;
  bench::Paired p;
  for (auto _ : state)
    p = bench::interleaved(
        bench::kPairs, [&] { return decoderRun(file, deep); },
        [&] { return ffmpegRun(file, deep); });
  state.counters["fps"] = kFrames / p.ours.value;
  state.counters["ffmpeg_fps"] = kFrames / p.floor.value;
  state.counters["ratio"] = p.floor.value / p.ours.value;
  bench::reportCpu(state, p, "cpu_s", "ffmpeg_cpu_s");
}
BENCHMARK(BM_Decoder)
    ->ArgName("deep")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// A long clip, a key frame a second, made once a length.
const std::string& longClip(int seconds) {
  static std::map<int, std::unique_ptr<Clip>> made;
  auto& c = made[seconds];
  if (!c)
    c = std::make_unique<Clip>(seconds,
                               std::vector<std::string>{"-preset", "ultrafast", "-g", "25"});
  return c->file;
}

// Every frame of the clip read backwards at its own size: the peak of this
// process and its FFmpeg processes, and the frames a second.
void BM_BackwardsPeakMemory(benchmark::State& state) {
  const int seconds = int(state.range(0));
  const int64_t frames = int64_t(seconds) * 25;
  const std::string& file = longClip(seconds);
  picture::CompOpts o{.W = W, .H = H, .FPS = 25};
  const picture::Spaces spaces;
  engine::Source s;
  s.id = "s";
  s.frames = frames;
  s.fps = 25;
  s.w = W;
  s.h = H;
  s.proxy = W;
  s.media = {{"plate", "video", "", 0, file}};
  engine::Clip c;
  c.id = "c";
  c.len = frames;
  c.speed = -1;
  const picture::Layer l{.C = &c, .Src = &s, .A = 0, .B = frames};
  const picture::DecodeFor d{
      .O = o, .spaces = spaces, .file = [](std::string_view u) { return std::string(u); }};
  for (auto _ : state) {
    bench::PeakMemory peak;
    const auto start = Clock::now();
    auto dec = picture::decoder({}, d, l, 0);
    if (!dec) throw std::runtime_error(dec.error().message());
    for (int64_t f = 0; f < frames; ++f) {
      auto pic = (*dec)->frameAt(f);
      if (!pic) throw std::runtime_error(pic.error().message());
      benchmark::DoNotOptimize((*pic)->P.data());
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    dec->reset();
    state.counters["peak_MiB"] = peak.StopMiB();
    state.counters["fps"] = double(frames) / secs;
  }
}
BENCHMARK(BM_BackwardsPeakMemory)
    ->ArgName("seconds")
    ->Arg(60)
    ->Arg(600)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
