// A native viewer playing a 1080p clip into its frame file, with a reader
// on another thread that takes each slot by its sequence word and shows
// the frame at once, against Frame alone on a compositor of the same
// options drawing the same frames: the ratio of their frame rates, both
// counted from the first frame on, so that starting a compositor and its
// decoder weighs on neither, in interleaved pairs, with the processor
// seconds each took over those frames, and the median of the pairs' own
// ratios beside the ratio of the medians. Then the same against Frame alone
// packing into a buffer of its own: where the frame is a plain cut (the
// viewer no larger than the clip is read at), the decoded bytes go
// straight into it, as they go straight into a slot in play.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/scene_records.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/plughost/shared_file.h"
#include "internal/server/host/host.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/viewer/frame_file.h"
#include "internal/server/picture/viewer/native_view.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;
using bench::Clock;
using bench::ffmpeg;
using bench::secondsSince;

constexpr int kSourceW = 1920, kSourceH = 1080;
constexpr int kFrames = 100;
// Frame alone's rate falls in two modes from run to run, so that a median
// of few pairs may land in either.
constexpr int kPairs = 11;

// A 1080p clip on a timeline of the viewer's size.
struct Scene {
  const int W, H;
  testdir::TempDir dir{"tulvo-viewer-bench"};
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;
  std::shared_ptr<engine::Timeline> timeline =
      std::make_shared<engine::Timeline>(bench::sceneTimeline(W, H));

  Scene(int w, int h) : W(w), H(h) {
    const std::string file = dir.path + "/clip.mp4";
    ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}:r=25:d=4", kSourceW, kSourceH),
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file});
    engine::Project p = bench::sceneProject(W, H);
    p.sources.push_back(bench::sceneSource("s1", file, "video", kFrames, kSourceW, kSourceH));
    timeline->tracks.push_back({.id = "v1", .kind = "video"});
    engine::Clip c;
    c.id = "c1";
    c.src = "s1";
    c.track = "v1";
    c.len = kFrames;
    timeline->clips = jsonform::SharedList<engine::Clip>(std::vector<engine::Clip>{c});
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
  }
  ~Scene() { eng->Close(); }
};

uint32_t word(const std::byte* b) {
  uint32_t v = 0;
  std::memcpy(&v, b, 4);
  return v;
}

// Takes every frame of the generation from the file as the shell does and
// shows it at once, until the last one: frames per second from showing the
// first to showing the last, and the processor seconds meanwhile.
bench::Took readAll(const std::string& path, int W, int H, uint32_t gen, int last) {
  auto fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("the reader can't open " + path);
  std::vector<std::byte> pixels(viewer::FrameBytes(W, H));
  std::array<std::byte, 16> head{};
  int shown = -1;
  Clock::time_point first;
  double cpu = 0;
  while (shown < last) {
    // Like the shell's render loop, a pass that finds no new frame waits a
    // little before the next rather than spinning on a core.
    const int before = shown;
    for (int i = 0; i < viewer::kSlots; ++i) {
      if (::pread(fd, head.data(), head.size(), off_t(viewer::SeqAt(i))) != 16) continue;
      const uint32_t seq = word(&head[0]), frame = word(&head[4]);
      if (seq == 0 || seq % 2 == 1 || word(&head[8]) != gen || int(frame) <= shown) continue;
      if (::pread(fd, pixels.data(), pixels.size(), off_t(viewer::PixelsAt(i, W, H))) !=
          ssize_t(pixels.size()))
        continue;
      std::array<std::byte, 4> again{};
      if (::pread(fd, again.data(), 4, off_t(viewer::SeqAt(i))) != 4 || word(again.data()) != seq)
        continue;
      shown = int(frame);
      ::pwrite(fd, &shown, 4, off_t(viewer::kShownAt));
      if (shown == 0) {
        first = Clock::now();
        cpu = bench::processorSeconds();
      }
    }
    if (shown == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(fd);
  return {last / secondsSince(first), bench::processorSeconds() - cpu};
}

// A viewer's compositor drawing the frames alone, timed like play; with
// into, packing them into a buffer as a show does.
bench::Took framesAlone(Scene& scene, const server::Server& server, bool into) {
  auto file = plughost::SharedFile::Make("tulvo-view");
  if (!file) throw std::runtime_error(file.error().message());
  viewer::NativeView v("v0", "bench", std::move(*file), scene.W, scene.H, false);
  auto comp = v.comp(server, scene.eng, scene.timeline, true);
  Clock::time_point start;
  double cpu = 0;
  for (int f = 0; f < kFrames; ++f) {
    if (into) {
      if (auto st = v.frameInto({}, *comp, f); !st) throw std::runtime_error(st.error().message());
      benchmark::DoNotOptimize(v.buf.data());
    } else {
      auto drawn = comp->Frame({}, f);
      if (!drawn) throw std::runtime_error(drawn.error().message());
      benchmark::DoNotOptimize(drawn->data());
    }
    if (f == 0) {
      start = Clock::now();
      cpu = bench::processorSeconds();
    }
  }
  const bench::Took took{(kFrames - 1) / secondsSince(start), bench::processorSeconds() - cpu};
  comp->Close();
  return took;
}

bench::Took played(Scene& scene, const server::Server& server) {
  auto file = plughost::SharedFile::Make("tulvo-view");
  if (!file) throw std::runtime_error(file.error().message());
  viewer::NativeView v("v1", "bench", std::move(*file), scene.W, scene.H, false);
  if (auto st = v.reserve(); !st) throw std::runtime_error(st.error().message());
  if (auto st = v.setGen(1); !st) throw std::runtime_error(st.error().message());
  auto reader = std::async(std::launch::async, readAll, v.Path(), scene.W, scene.H, 1, kFrames - 1);
  v.play({.s = server,
          .proj = scene.proj,
          .e = scene.eng,
          .t = scene.timeline,
          .gen = 1,
          .at = 0,
          .speed = 1,
          .end = kFrames});
  const bench::Took took = reader.get();
  v.close();
  return took;
}

void BM_ViewerPlay(benchmark::State& state) {
  Scene scene(int(state.range(0)), int(state.range(1)));
  const server::Server server{&scene.host, scene.proj.get()};
  bench::Paired p, packed;
  for (auto _ : state) {
    p = bench::interleaved(
        kPairs, [&] { return played(scene, server); },
        [&] { return framesAlone(scene, server, false); });
    packed = bench::interleaved(
        kPairs, [&] { return played(scene, server); },
        [&] { return framesAlone(scene, server, true); });
  }
  bench::report(state, p, "play_fps", "frame_fps");
  bench::reportCpu(state, p, "play_cpu_s", "frame_cpu_s");
  state.counters["pair_ratio"] = p.pairs;
  state.counters["packed_fps"] = packed.floor.value;
  state.counters["packed_ratio"] = packed.ratio();
  state.counters["packed_pair_ratio"] = packed.pairs;
}
BENCHMARK(BM_ViewerPlay)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
