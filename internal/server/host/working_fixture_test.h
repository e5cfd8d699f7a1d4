// Project services that only report the work a test sets, for the tests of
// what the host sums up from them.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "internal/server/host/host.h"

namespace tulvo::server::testing {

class SetWork : public ProjServices {
 public:
  Working counts;
  std::vector<OpenRun> running;
  int64_t scripts = 0;
  int stops = 0;
  int remakes = 0;
  void Watch(std::shared_ptr<engine::Engine>) override {}
  void PokeImports() override {}
  void Reset() override {}
  void Stop() override { ++stops; }
  void ClearFrames() override {}
  Working Counts() override { return counts; }
  int64_t ScriptsRunning() override { return scripts; }
  bool KnowsThread(std::string_view) override { return false; }
  std::vector<OpenRun> Running() override { return running; }
  void RemakeProxies(std::shared_ptr<engine::Engine>) override { ++remakes; }
};

// Gives every project made after it SetWork services.
inline void withSetWork(Host& h) {
  h.Near.MakeServices = [](const Server&) { return std::make_unique<SetWork>(); };
}

inline SetWork& work(Proj& p) { return static_cast<SetWork&>(*p.Services); }

}  // namespace tulvo::server::testing
