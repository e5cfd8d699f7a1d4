// tulvo-ofx rendering 1080p frames through the identity test plug-in, the
// way the backend asks it (one request line each over a shared file in
// /dev/shm), against the floor of its work in the same run, in turns: the two copies
// of w × h × 16 bytes with the rows flipped that every render makes, into
// the plug-in's buffer and out of it. Prints the ratio (goal ≤ 1.5), and
// what mapping the shared file anew for each render would cost (opened,
// mapped, both pictures' pages faulted in, written back, unmapped), which
// the helper saves by keeping its mapping while the file stays the same.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/floor_pairs.h"
#include "ofx/src/main/helper_process_test.h"

namespace {

namespace bench = tulvo::bench;
using Clock = std::chrono::steady_clock;

constexpr int W = 1920, H = 1080, kFrames = 60;
constexpr size_t kSize = size_t(W) * H * 16;

struct SharedFile {
  std::string path = "/dev/shm/tulvo-ofx-bench-XXXXXX";
  int fd = mkstemp(path.data());
  unsigned char* bytes = nullptr;

  SharedFile() {
    if (fd < 0 || ftruncate(fd, off_t(2 * kSize)) != 0) throw std::runtime_error("no shared file");
    void* map = mmap(nullptr, 2 * kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) throw std::runtime_error("the shared file won't map");
    bytes = static_cast<unsigned char*>(map);
    auto* input = reinterpret_cast<float*>(bytes);
    for (size_t i = 0; i < kSize / 4; ++i) input[i] = float(i % 251) / 251;
  }
  ~SharedFile() {
    munmap(bytes, 2 * kSize);
    close(fd);
    unlink(path.c_str());
  }
};

void copyFlipped(const unsigned char* from, unsigned char* to) {
  const size_t row = size_t(W) * 16;
  for (int y = 0; y < H; ++y)
    std::memcpy(to + size_t(H - 1 - y) * row, from + size_t(y) * row, row);
}

// One render's mapping of the shared file, as a helper that maps it anew
// for each render makes it.
void mapOnce(const SharedFile& shared) {
  int fd = open(shared.path.c_str(), O_RDWR | O_CLOEXEC);
  void* map = mmap(nullptr, 2 * kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  madvise(map, kSize, MADV_POPULATE_READ);
  madvise(static_cast<unsigned char*>(map) + kSize, kSize, MADV_POPULATE_WRITE);
  msync(map, 2 * kSize, MS_SYNC);
  munmap(map, 2 * kSize);
  close(fd);
}

void BM_IdentityFrames(benchmark::State& state) {
  SharedFile shared;
  tulvo::ofx::HelperProcess ofx;
  const std::string scan =
      ofx.ask(std::string(R"({"op":"scan","dirs":[")") + TULVO_OFX_PLUGINS + R"("]})").value_or("");
  if (scan.find(R"("id":"test.identity")") == std::string::npos) {
    state.SkipWithError("the identity plug-in was not found");
    return;
  }
  const std::string render =
      R"({"op":"render","plugin":"test.identity","w":1920,"h":1080,"shm":")" + shared.path +
      R"(","in":0,"out":)" + std::to_string(kSize) + "}";
  std::vector<unsigned char> buffer(kSize);
  // Seconds a frame over kFrames renders, and over as many floors.
  auto helped = [&]() -> double {
    auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f)
      if (ofx.ask(render) != R"({"ok":true})") throw std::runtime_error("the render failed");
    return std::chrono::duration<double>(Clock::now() - start).count() / kFrames;
  };
  auto copies = [&]() -> double {
    auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
      copyFlipped(shared.bytes, buffer.data());
      copyFlipped(buffer.data(), shared.bytes + kSize);
      benchmark::DoNotOptimize(shared.bytes);
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / kFrames;
  };
  bench::Paired p;
  std::vector<double> mapping;
  for (auto _ : state) {
    if (ofx.ask(render) != R"({"ok":true})") {  // the first makes the instance
      state.SkipWithError("the render failed");
      return;
    }
    p = bench::interleaved(bench::kPairs, helped, copies);
    for (int i = 0; i < bench::kPairs; ++i) {
      auto start = Clock::now();
      for (int f = 0; f < kFrames; ++f) mapOnce(shared);
      mapping.push_back(std::chrono::duration<double>(Clock::now() - start).count() / kFrames);
    }
  }
  bench::report(state, p, "ofx_ms_per_frame", "floor_ms_per_frame", 1e3);
  state.counters["map_ms_per_frame"] = 1e3 * bench::median(mapping);
}

}  // namespace

BENCHMARK(BM_IdentityFrames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
