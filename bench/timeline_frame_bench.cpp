// A 1080p frame of a 10-layer timeline through the compositor on the CPU:
// ten H.264 clips, each read by its own FFmpeg process, nine of them placed
// at a third of the size in a grid over the first, with grades, a mask and
// a grade node. Its floor is FFmpeg in the same run decoding the same files
// into a chain of scale and overlay filters to the null muxer, the two in
// turns. Also the share of the compositor's time that decoding (the clips'
// decoders alone), placing (each decoded picture placed with its grade: the
// masked and graded layers into a layer buffer within their box, the rest
// straight onto the canvas, mixed as they are placed) and mixing (the
// masked and graded layers' boxes mixed onto the canvas) take, each timed
// on its own in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/scene_records.h"
#include "internal/engine/eval/grade.h"
#include "internal/engine/eval/transform.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/host/host.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/decoder.h"
#include "internal/server/picture/layers.h"
#include "internal/server/picture/mixing.h"
#include "internal/server/picture/placement.h"
#include "internal/testdir/testdir.h"
#include "internal/text/pic.h"

namespace {

using namespace tulvo;
using bench::Clock;
using bench::ffmpeg;
using bench::secondsSince;

constexpr int W = 1920, H = 1080;
constexpr int kLayers = 10;
constexpr int kFrames = 50;

struct Scene {
  testdir::TempDir dir{"tulvo-timeline-frame-bench"};
  std::vector<std::string> files;
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;
  std::shared_ptr<engine::Timeline> timeline =
      std::make_shared<engine::Timeline>(bench::sceneTimeline(W, H));

  Scene() {
    engine::Project p = bench::sceneProject(W, H);
    std::vector<engine::Clip> clips;
    for (int i = 0; i < kLayers; ++i) {
      files.push_back(fmt::format("{}/clip{}.mp4", dir.path, i));
      ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}:r=25:d=2", W, H), "-vf",
              fmt::format("hue=h={}", i * 36), "-c:v", "libx264", "-preset", "ultrafast",
              "-pix_fmt", "yuv420p", files.back()});
      const engine::Source s =
          bench::sceneSource(fmt::format("s{}", i), files.back(), "video", kFrames, W, H);
      p.sources.push_back(s);
      const std::string track = fmt::format("v{}", i + 1);
      timeline->tracks.push_back({.id = track, .kind = "video"});
      clips.push_back(clipOf(i, s.id, track));
    }
    timeline->clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
  }
  ~Scene() { eng->Close(); }

  // The grid cell of layer i from 1: column and row 0..2.
  static int column(int i) { return (i - 1) % 3; }
  static int row(int i) { return (i - 1) / 3; }

  static engine::Clip clipOf(int i, const std::string& src, const std::string& track) {
    engine::Clip c;
    c.id = fmt::format("c{}", i);
    c.src = src;
    c.track = track;
    c.len = kFrames;
    engine::Grade g;
    if (i == 0) g.contrast = 0.1;
    if (i % 2 == 1) {
      g.exposure = 0.3;
      g.saturation = 0.2;
    }
    if (g != engine::Grade{}) c.grade = g;
    if (i > 0) {
      engine::Layer l = engine::LayerOf(c);
      l.scale = 1.0 / 3;
      l.x = double(column(i) - 1) / 3;
      l.y = double(row(i) - 1) / 3;
      c.layer = l;
    }
    if (i == 2)
      c.masks = {{.shape = "rect", .x = 0.5, .y = 0.5, .w = 0.7, .h = 0.7, .feather = 0.05}};
    if (i == 4) {
      engine::Secondary node;
      node.grade.exposure = 0.5;
      node.masks = {{.shape = "rect", .x = 0.3, .y = 0.5, .w = 0.4, .h = 0.8}};
      node.mix = 1;
      c.secondaries = {node};
    }
    return c;
  }
};

// FFmpeg decoding the same files into the same grid.
bench::Took ffmpegRun(const Scene& s) {
  std::vector<std::string> args;
  for (const std::string& f : s.files) args.insert(args.end(), {"-i", f});
  std::string graph, last = "0:v";
  for (int i = 1; i < kLayers; ++i) {
    graph +=
        fmt::format("[{}:v]scale={}:{}[s{}];[{}][s{}]overlay=x={}:y={}:format=rgb[o{}];", i, W / 3,
                    H / 3, i, last, i, Scene::column(i) * W / 3, Scene::row(i) * H / 3, i);
    last = fmt::format("o{}", i);
  }
  graph += fmt::format("[{}]format=rgb24[out]", last);
  args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-frames:v",
                           std::to_string(kFrames), "-f", "null", "-"});
  return bench::timed([&] { ffmpeg(args); });
}

void BM_TimelineFrame(benchmark::State& state) {
  Scene scene;
  picture::CompOpts opts{.W = W, .H = H, .FPS = 25, .CPU = true};
  const server::Server server{&scene.host, scene.proj.get()};

  auto ours = [&] {
    auto comp = picture::NewComp(server, scene.eng, scene.timeline, opts);
    return bench::timed([&] {
      for (int f = 0; f < kFrames; ++f) {
        auto drawn = comp->Frame({}, f);
        if (!drawn) throw std::runtime_error(drawn.error().message());
        benchmark::DoNotOptimize(drawn->data());
      }
    });
  };
  bench::Paired p;
  for (auto _ : state)
    p = bench::interleaved(bench::kPairs, ours, [&] { return ffmpegRun(scene); });
  const double compSecs = p.ours.value;

  // The same layers' steps alone.
  const engine::Sources sources = engine::At(scene.eng->Src(), 25);
  const std::vector<picture::Layer> layers = picture::LayersOf(sources, *scene.timeline);
  const picture::Spaces spaces = picture::BuiltSpaces();
  // Decoded at once, as the compositor opens them: all started before any
  // is read, each taking its share of the cores, not all of them.
  const picture::DecodeFor with{.O = opts,
                                .spaces = spaces,
                                .file = [](std::string_view url) { return std::string(url); },
                                .together = int(layers.size())};
  std::vector<std::unique_ptr<picture::Decoder>> decoders;
  std::vector<text::Pic> pics(layers.size());
  auto start = Clock::now();
  for (const picture::Layer& l : layers) {
    auto made = picture::decoder({}, with, l, 0);
    if (!made) throw std::runtime_error(made.error().message());
    decoders.push_back(std::move(*made));
  }
  for (int f = 0; f < kFrames; ++f)
    for (size_t i = 0; i < layers.size(); ++i) {
      auto pic = decoders[i]->frameAt(f);
      if (!pic) throw std::runtime_error(pic.error().message());
      if (f == kFrames - 1) pics[i] = **pic;
    }
  const double decodeSecs = secondsSince(start);
  decoders.clear();

  // A masked or graded layer goes through a layer buffer, cleared of the
  // last such layer's box and its own; the others are placed and mixed
  // straight onto the canvas.
  const auto buffered = [](const engine::Clip& c) {
    return !c.masks.empty() || !c.secondaries.empty();
  };
  std::vector<text::Pic> bufs(layers.size());
  std::vector<picture::Box> boxes(layers.size());
  for (size_t i = 0; i < layers.size(); ++i)
    if (buffered(*layers[i].C)) bufs[i] = text::NewPic(W, H);
  const auto clear = [](text::Pic& buf, const picture::Box& b) {
    float* p = buf.P.data();
    picture::eachPixel(b, W, [&](size_t i) { std::fill(p + i * 4, p + i * 4 + 4, 0.0f); });
  };
  std::vector<float> canvas(size_t(W) * H * 3);
  start = Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    picture::Box last;
    for (size_t i = 0; i < layers.size(); ++i) {
      const engine::Clip& c = *layers[i].C;
      const std::optional<engine::Grade> g = engine::GradeAt(c, f);
      auto prog = picture::progOf(g ? &*g : nullptr, scene.dir.path);
      if (!prog) throw std::runtime_error(prog.error().message());
      const picture::Xform here = picture::XfOf(engine::TransformAt(c, f, 25), W, H, W, H);
      if (!buffered(c)) {
        if (!picture::PlaceMixed(canvas, W, H, pics[i], {&here, 1}, 0, {}, prog->get(), false,
                                 picture::ModeOf(c), 1, i == 0))
          throw std::runtime_error("a straight layer is not placed onto the canvas");
        continue;
      }
      boxes[i] = picture::reach({&here, 1}, W, H, false);
      clear(bufs[i], last);
      clear(bufs[i], boxes[i]);
      picture::Place(bufs[i].P.data(), W, H, pics[i], {&here, 1}, 0, {}, prog->get(), false);
      last = boxes[i];
    }
  }
  const double placeSecs = secondsSince(start);

  start = Clock::now();
  for (int f = 0; f < kFrames; ++f)
    for (size_t i = 0; i < layers.size(); ++i)
      if (buffered(*layers[i].C))
        picture::Mix(canvas, {}, bufs[i].P, W, H, *layers[i].C, 1, false, boxes[i]);
  const double mixSecs = secondsSince(start);
  benchmark::DoNotOptimize(canvas.data());

  state.counters["fps"] = kFrames / compSecs;
  state.counters["ffmpeg_fps"] = kFrames / p.floor.value;
  state.counters["ratio"] = p.floor.value / compSecs;
  bench::reportCpu(state, p, "cpu_s", "ffmpeg_cpu_s");
  state.counters["decode_share"] = decodeSecs / compSecs;
  state.counters["place_share"] = placeSecs / compSecs;
  state.counters["mix_share"] = mixSecs / compSecs;
}
BENCHMARK(BM_TimelineFrame)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
