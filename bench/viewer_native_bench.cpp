// The shell's native viewer at 1080p: from the backend's even sequence word
// of a new frame to the shell's write-back of it at offset 28 (choose, read,
// draw on the GPU, paint, write back), against the same reads of the slot
// headers and pixels and one copy of them without drawing: the ratio of
// their times per frame. Then the resident memory over 1,000 frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/floor_pairs.h"
#include "bench/peak_memory.h"
#include "shell/viewer/view_file.h"
#include "shell/viewer/view_file_fixture_test.h"
#include "shell/viewer/viewers.h"

namespace {

using namespace tulvo;
using Clock = std::chrono::steady_clock;

constexpr uint32_t W = 1920, H = 1080;

// The painting end of a window's layer: one copy of the drawn pixels.
class Painted : public shell::ViewerTarget {
 public:
  std::vector<shell::ViewFormat> Formats() const override {
    return {shell::ViewFormat::Bgra8Unorm};
  }
  errs::Status Present(std::span<const uint8_t> pixels, uint32_t, uint32_t) override {
    shown.assign(pixels.begin(), pixels.end());
    return {};
  }
  std::vector<uint8_t> shown;
};

struct Scene {
  shell::TestViewFile file{W, H};
  std::shared_ptr<shell::Viewer> v = std::make_shared<shell::Viewer>();
  std::thread loop;
  int32_t next = 0;

  Scene() {
    file.Write32(viewer::kGenAt, 1);
    for (int i = 0; i < viewer::kSlots; ++i)
      file.Put(i, -100 - i, 1, [](uint32_t x, uint32_t y) {
        return std::array<uint16_t, 3>{uint16_t(x * 34), uint16_t(y * 60), uint16_t(x ^ y)};
      });
    auto opened = shell::ViewFile::Open(file.Path());
    if (!opened) throw std::runtime_error(opened.error().message());
    loop = std::thread(shell::viewer_render_loop, v, std::make_shared<Painted>());
    v->attach(*opened);
    v->place(0, 0, W, H, 1, true);
  }
  ~Scene() {
    v->close();
    loop.join();
  }

  // A new whole frame in the next slot, then the ask; waits for the write-back.
  double drawn() {
    const int32_t f = next++;
    const int slot = f % viewer::kSlots;
    const uint64_t at = viewer::SeqAt(slot);
    const uint32_t seq = file.Read32(at);
    file.Write32(at, seq + 1);
    file.Write32(at + 4, uint32_t(f));
    const auto start = Clock::now();
    file.Write32(at, seq + 2);
    v->show(1, f, 1);
    while (int32_t(file.Read32(viewer::kShownAt)) != f) std::this_thread::yield();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

// The same reads and one copy, no drawing.
double floorFrame(const shell::ViewFile& f, std::vector<uint8_t>& heads,
                  std::vector<uint8_t>& staging, std::vector<uint8_t>& copy, int slot) {
  const auto start = Clock::now();
  f.ReadAt(viewer::kSlotsAt, heads);
  f.ReadAt(shell::PixelBase(viewer::kSlots) + uint64_t(slot) * staging.size(), staging);
  uint8_t seq[4];
  f.ReadAt(viewer::SeqAt(slot), seq);
  std::memcpy(copy.data(), staging.data(), staging.size());
  const uint8_t shown[4] = {0xff, 0xff, 0xff, 0xff};
  f.WriteAt(viewer::kShownAt, shown);
  benchmark::DoNotOptimize(copy.data());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ViewerNative(benchmark::State& state) {
  Scene scene;
  auto reader = shell::ViewFile::Open(scene.file.Path());
  std::vector<uint8_t> heads(viewer::kSlots * viewer::kSlotHeader), staging(size_t(W) * H * 6),
      copy(staging.size());
  scene.drawn();  // the first frame makes the pipeline and buffers
  // A frame of each in turns, each side's median.
  std::vector<double> drawn, bare;
  for (auto _ : state) {
    drawn.push_back(scene.drawn());
    bare.push_back(floorFrame(**reader, heads, staging, copy, int(bare.size()) % viewer::kSlots));
  }
  const double ours = bench::median(drawn), floor = bench::median(bare);
  state.counters["drawn_ms"] = 1000 * ours;
  state.counters["floor_ms"] = 1000 * floor;
  state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_ViewerNative)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewerMemory(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 20; ++i) scene.drawn();
  const std::string self = std::to_string(::getpid());
  int64_t before = bench::residentKiB(self), after = before;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) scene.drawn();
    after = bench::residentKiB(self);
  }
  state.counters["rss_before_MiB"] = double(before) / 1024;
  state.counters["rss_growth_MiB"] = double(after - before) / 1024;
}
BENCHMARK(BM_ViewerMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
