// tulvo-gpu: builds the GPU engine, then serves the backend's request lines
// on standard input, or with the argument `info` describes the engine.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "gpu/src/engine/render_engine.h"
#include "gpu/src/main/requests.h"

namespace tulvo::gpu {
namespace {

// The loop's view of the engine.
class EngineRequests : public Requests {
 public:
  explicit EngineRequests(RenderEngine& engine) : engine_(engine) {}
  Description info() const override { return engine_.info(); }
  std::optional<std::string> frame(const wire& request) override {
    auto drawn = engine_.frame(request);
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
