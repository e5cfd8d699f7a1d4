// tulvo-gpu: builds the GPU engine, then serves the backend's request lines
// on standard input, or with the argument `info` describes the engine.
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "gpu/src/engine/render_engine.h"
#include "gpu/src/main/requests.h"

namespace tulvo::gpu {
namespace {

// With TULVO_GPU_TRACE=1 each frame's own drawing time and the helper's
// processor time for it (the software adapter's threads too) go to
// standard error: what a frame costs here, apart from the backend's copies.
const bool trace = [] {
  const char* v = std::getenv("TULVO_GPU_TRACE");
  return v && std::string_view(v) == "1";
}();

double cpuSeconds() {
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The loop's view of the engine.
class EngineRequests : public Requests {
 public:
  explicit EngineRequests(RenderEngine& engine) : engine_(engine) {}
  Description info() const override { return engine_.info(); }
  std::optional<std::string> frame(const wire& request) override {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = trace ? cpuSeconds() : 0;
    auto drawn = engine_.frame(request);
    if (trace && drawn && !request.warm) {
      const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
      std::fprintf(stderr, "tulvo-gpu: frame %ux%u drawn in %.3f ms, %.3f CPU-ms\n", request.w,
                   request.h, ms.count(), (cpuSeconds() - cpu) * 1e3);
    }
    if (!drawn) return drawn.error().message();
    return std::nullopt;
  }
  void forget(std::string_view prefix) override { engine_.forget(prefix); }

 private:
  RenderEngine& engine_;
};

bool write(const std::string& line) {
  return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace
}  // namespace tulvo::gpu

int main(int argc, char** argv) {
  using namespace tulvo::gpu;
  auto made = RenderEngine::make();
  if (!made) {
    write(errorLine(made.error().message()));
    return 2;
  }
  std::unique_ptr<RenderEngine> engine = std::move(made).value();
  if (argc > 1 && std::strcmp(argv[1], "info") == 0) {
    write(descriptionLine(engine->info()));
    return 0;
  }
  // A closed pipe makes a failed write, which ends the loop, not a kill.
  std::signal(SIGPIPE, SIG_IGN);
  EngineRequests requests(*engine);
  return serve(stdin, stdout, requests);
}
