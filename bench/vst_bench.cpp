// Ten minutes of 48 kHz stereo through tulvo-vst and the test gain plug-in
// at -6 dB, one render request, against the same samples multiplied by the
// same factor in a plain loop in this process: seconds of each and their
// ratio (the goal is at most 3). The helper's time runs from writing the
// request to reading its reply; its start and scan are left out.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/osproc/command.h"
#include "internal/testdir/testdir.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr std::size_t kFrames = 48000 * 600;
const std::string kGain = "vst3:7A1B0001111122223333444455556666";

// tulvo-vst on two pipes, one request line at a time.
class Helper {
 public:
  Helper() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    cmd_.program = TULVO_PROGRAM;
    cmd_.in = in[0];
    cmd_.out = out[1];
    if (!tulvo::osproc::Start(cmd_)) throw std::runtime_error("tulvo-vst would not start");
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Helper() {
    std::fclose(to_);  // the end of its input ends it
    std::fclose(from_);
    (void)tulvo::osproc::Wait(cmd_);
  }
  json ask(const json& request) {
    std::string line = request.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), to_);
    std::fflush(to_);
    char* reply = nullptr;
    std::size_t cap = 0;
    ssize_t n = ::getline(&reply, &cap, from_);
    std::string text = n > 0 ? std::string(reply, static_cast<std::size_t>(n)) : "";
    std::free(reply);
    if (text.empty()) throw std::runtime_error("tulvo-vst stopped");
    return json::parse(text);
  }

 private:
  tulvo::osproc::Command cmd_;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
};

void BM_GainThroughHelper(benchmark::State& state) {
  tulvo::testdir::TempDir dir("tulvo-vst-bench");
  const std::string shm = dir / "sound.shm";
  const std::size_t bytes = 16 * kFrames;
  int fd = ::open(shm.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    state.SkipWithError("no room for the shared file");
    return;
  }
  auto* planes =
      static_cast<float*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ::close(fd);
  for (std::size_t i = 0; i < 2 * kFrames; ++i)
    planes[i] = 0.5f * static_cast<float>(std::sin(0.001 * static_cast<double>(i)));
  const float* in = planes;
  std::vector<float> loopOut(2 * kFrames);

  ::setenv("TULVO_VST3_ONLY", "1", 1);
  Helper helper;
  json scanned = helper.ask({{"op", "scan"}, {"dirs", {TULVO_VST_PLUGINS}}});
  const json render = {{"op", "render"}, {"plugin", kGain},   {"params", {{"gain", -6}}},
                       {"rate", 48000},  {"frames", kFrames}, {"shm", shm},
                       {"in", 0},        {"out", 8 * kFrames}};
  const float g = static_cast<float>(std::pow(10.0, -6 / 20.0));
  double helperSeconds = 0, loopSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    json reply = helper.ask(render);
    helperSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (reply["ok"] != true) {
      state.SkipWithError(("the render failed: " + reply.dump()).c_str());
      break;
    }
    start = Clock::now();
    for (std::size_t i = 0; i < 2 * kFrames; ++i) loopOut[i] = in[i] * g;
    benchmark::DoNotOptimize(loopOut.data());
    benchmark::ClobberMemory();
    loopSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  // The helper's output must be the loop's, or the figure means nothing.
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < 2 * kFrames; ++i)
    wrong += std::fabs(planes[2 * kFrames + i] - loopOut[i]) > 1e-6f;
  ::munmap(planes, bytes);
  if (wrong)
    state.SkipWithError((std::to_string(wrong) + " samples differ from the loop's").c_str());
  state.counters["helper_s"] = helperSeconds;
  state.counters["loop_s"] = loopSeconds;
  state.counters["ratio"] = helperSeconds / loopSeconds;
}
BENCHMARK(BM_GainThroughHelper)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
