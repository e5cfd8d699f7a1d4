// Ten minutes of 48 kHz stereo through tulvo-vst and the test gain plug-in
// at -6 dB, one render request, against the same samples multiplied by the
// same factor in a plain loop in this process: seconds of each and their
// ratio (the goal is at most 3), the medians of five runs in turns. The helper's
// time runs from writing the request to reading its reply; its start and
// scan are left out; the first request maps the shared file, which the
// helper then keeps mapped. Also the loop over the shared file mapped and
// released for the one request, as a helper that maps it per request pays,
// and the helper's ratio to that.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/floor_pairs.h"
#include "internal/osproc/command.h"
#include "internal/plughost/shared_file.h"

namespace {

namespace bench = tulvo::bench;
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
  // The shared file as the backend makes it (in /dev/shm) and fills it.
  auto shm = tulvo::plughost::SharedFile::Make("tulvo-vst-bench");
  if (!shm || !shm->Grow(16 * kFrames)) {
    state.SkipWithError("no room for the shared file");
    return;
  }
  std::vector<float> in(2 * kFrames);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = 0.5f * static_cast<float>(std::sin(0.001 * static_cast<double>(i)));
  if (!shm->WriteAt(0, std::as_bytes(std::span(in)))) {
    state.SkipWithError("the samples would not go into the shared file");
    return;
  }
  std::vector<float> loopOut(2 * kFrames);

  ::setenv("TULVO_VST3_ONLY", "1", 1);
  Helper helper;
  if (helper.ask({{"op", "scan"}, {"dirs", {TULVO_VST_PLUGINS}}})["ok"] != true) {
    state.SkipWithError("the scan failed");
    return;
  }
  const json render = {{"op", "render"}, {"plugin", kGain},   {"params", {{"gain", -6}}},
                       {"rate", 48000},  {"frames", kFrames}, {"shm", shm->Path()},
                       {"in", 0},        {"out", 8 * kFrames}};
  const float g = static_cast<float>(std::pow(10.0, -6 / 20.0));
  std::vector<double> helperSeconds, loopSeconds, mappedSeconds;
  for (auto _ : state) {
    auto start = Clock::now();
    json reply = helper.ask(render);
    helperSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (reply["ok"] != true) {
      state.SkipWithError(("the render failed: " + reply.dump()).c_str());
      break;
    }
    // The helper's output must be the loop's, or the figure means nothing
    // (read before the mapped loop below writes the same place).
    std::vector<float> out(2 * kFrames);
    if (!shm->ReadAt(8 * kFrames, std::as_writable_bytes(std::span(out)))) {
      state.SkipWithError("the output would not come back from the shared file");
      break;
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < out.size(); ++i) wrong += std::fabs(out[i] - in[i] * g) > 1e-6f;
    if (wrong) {
      state.SkipWithError((std::to_string(wrong) + " samples differ from the loop's").c_str());
      break;
    }
    start = Clock::now();
    for (std::size_t i = 0; i < 2 * kFrames; ++i) loopOut[i] = in[i] * g;
    benchmark::DoNotOptimize(loopOut.data());
    benchmark::ClobberMemory();
    loopSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // The same loop over the shared file mapped for this request alone: the
    // floor of a helper that maps it per request.
    start = Clock::now();
    void* mapped = ::mmap(nullptr, 16 * kFrames, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE,
                          shm->Fd(), 0);
    if (mapped == MAP_FAILED) {
      state.SkipWithError("the shared file would not map");
      break;
    }
    auto* planes = static_cast<float*>(mapped);
    for (std::size_t i = 0; i < 2 * kFrames; ++i) planes[2 * kFrames + i] = planes[i] * g;
    ::munmap(mapped, 16 * kFrames);
    mappedSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double helped = bench::median(helperSeconds), looped = bench::median(loopSeconds),
               mapped = bench::median(mappedSeconds);
  state.counters["helper_s"] = helped;
  state.counters["loop_s"] = looped;
  state.counters["ratio"] = helped / looped;
  state.counters["mapped_loop_s"] = mapped;
  state.counters["ratio_to_mapped"] = helped / mapped;
}
BENCHMARK(BM_GainThroughHelper)->Iterations(bench::kPairs)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
