// A 1080p frame of 1, 4 and 8 layers through the compositor's CPU steps:
// each layer's raw RGBA picture converted, cleared into the work buffer,
// placed at half size over a full-frame background, mixed normally, and the
// canvas packed to RGB24. Its floor is FFmpeg in the same run on the same
// raw files, scale and overlay=format=rgb per layer to the null muxer, the
// two in turns.
// Also the bytes the steps read and write per frame over the all-cores
// copy rate of the same run: the share of the bandwidth floor reached.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "internal/engine/model/records.h"
#include "internal/osproc/run.h"
#include "internal/render/pixels.h"
#include "internal/server/picture/mixing.h"
#include "internal/server/picture/placement.h"
#include "internal/testdir/testdir.h"
#include "internal/text/parallel.h"
#include "internal/text/pic.h"

namespace {

using namespace tulvo;

constexpr int W = 1920, H = 1080;
constexpr int kFrames = 30;
constexpr size_t kRaw = size_t(W) * H * 4;

// A raw RGBA picture of its own colour ramp, one per layer.
std::vector<uint8_t> rawPicture(int seed) {
  std::vector<uint8_t> raw(kRaw);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* p = &raw[(size_t(y) * W + x) * 4];
      p[0] = uint8_t(x + seed * 40);
      p[1] = uint8_t(y + seed * 70);
      p[2] = uint8_t(x ^ y);
      p[3] = 255;
    }
  return raw;
}

struct Scene {
  testdir::TempDir dir{"tulvo-compositor-bench"};
  std::vector<std::vector<uint8_t>> raws;  // background first
  std::vector<std::string> files;

  explicit Scene(int layers) {
    for (int i = 0; i <= layers; ++i) {
      raws.push_back(rawPicture(i));
      files.push_back(fmt::format("{}/layer{}.rgba", dir.path, i));
      std::ofstream(files.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(raws.back().data()), std::streamsize(kRaw));
    }
  }

  // Where layer i (from 1) sits: spread over the frame at half size.
  static engine::Transform placed(int i) {
    engine::Transform t;
    t.Scale = 0.5;
    t.Opacity = 1;
    t.X = -0.25 + 0.5 * double((i - 1) % 2);
    t.Y = -0.25 + 0.5 * double(((i - 1) / 2) % 2);
    return t;
  }
};

// FFmpeg drawing the same frames, looping each raw file.
bench::Took ffmpegRun(const Scene& s) {
  std::vector<std::string> args = {"-v", "error", "-nostdin"};
  const std::string loops = std::to_string(kFrames - 1);
  for (const std::string& f : s.files)
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "-s", "1920x1080", "-framerate",
                             "25", "-stream_loop", loops, "-i", f});
  std::string graph, last = "0:v";
  for (size_t i = 1; i < s.files.size(); ++i) {
    const engine::Transform t = Scene::placed(int(i));
    const int x = int((t.X + 0.25) * W), y = int((t.Y + 0.25) * H);
    graph += fmt::format("[{}:v]scale={}:{}[s{}];[{}][s{}]overlay=x={}:y={}:format=rgb[o{}];", i,
                         W / 2, H / 2, i, last, i, x, y, i);
    last = fmt::format("o{}", i);
  }
  graph += fmt::format("[{}]format=rgb24[out]", last);
  args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-frames:v",
                           std::to_string(kFrames), "-f", "null", "-"});
  return bench::timed([&] {
    osproc::Ran ran = osproc::CombinedOutput({}, osproc::DecodeTime, "ffmpeg", args);
    if (!ran.status) throw std::runtime_error(ran.status.error().message() + ": " + ran.output);
  });
}

void BM_CompositeLayers(benchmark::State& state) {
  const int layers = int(state.range(0));
  Scene scene(layers);
  engine::Clip clip;  // normal mix, full strength
  std::vector<text::Pic> pics;
  for (int i = 0; i <= layers; ++i) pics.push_back(text::NewPic(W, H));
  text::Pic buf = text::NewPic(W, H);
  std::vector<float> canvas(size_t(W) * H * 3);
  std::vector<uint8_t> out(size_t(W) * H * 3);
  std::vector<picture::Xform> xs;
  engine::Transform full;
  full.Scale = 1;
  full.Opacity = 1;
  xs.push_back(picture::XfOf(full, W, H, W, H));
  for (int i = 1; i <= layers; ++i) xs.push_back(picture::XfOf(Scene::placed(i), W, H, W, H));

  auto frame = [&] {
    text::Clear(canvas);
    for (int i = 0; i <= layers; ++i) {
      render::Premult(scene.raws[size_t(i)], pics[size_t(i)], W, H);
      text::Clear(buf.P);
      picture::Place(buf.P.data(), W, H, pics[size_t(i)], std::span(&xs[size_t(i)], 1), 0, {},
                     nullptr, false);
      picture::Mix(canvas, {}, buf.P, W, H, clip, 1);
    }
    render::RGB24(canvas, out);
  };

  const double rate = bench::copyRate();
  auto ours = [&] {
    return bench::timed([&] {
      for (int f = 0; f < kFrames; ++f) frame();
      benchmark::DoNotOptimize(out.data());
    });
  };
  bench::Paired p;
  for (auto _ : state)
    p = bench::interleaved(bench::kPairs, ours, [&] { return ffmpegRun(scene); });
  const double fps = kFrames / p.ours.value;
  // Per layer: the raw picture read and its floats written, the buffer
  // cleared, the placed area read from the picture and written, the buffer
  // and the canvas read and the canvas written by the mix; then the canvas
  // read and the bytes written.
  const double px = double(W) * H;
  double bytes = 0;
  for (int i = 0; i <= layers; ++i) {
    const double area = i == 0 ? px : px / 4;
    bytes += px * 4 + px * 16 + px * 16 + area * 16 * 2 + px * 16 + px * 12 * 2;
  }
  bytes += px * 12 + px * 3;
  state.counters["fps"] = fps;
  state.counters["ffmpeg_fps"] = kFrames / p.floor.value;
  state.counters["ratio"] = p.floor.value / p.ours.value;
  bench::reportCpu(state, p, "cpu_s", "ffmpeg_cpu_s");
  state.counters["bandwidth_share"] = bytes * fps / rate;
}
BENCHMARK(BM_CompositeLayers)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
