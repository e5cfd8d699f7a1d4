// Adding sources to a bin of the project, or replacing those already there.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "internal/engine/session/engine.h"

namespace tulvo::engine {

void Engine::AddSources(const Bin& bin, std::vector<Source> sources) {
  std::lock_guard lock(mu_);
  auto next = std::make_shared<engine::Project>(*record_.project());
  Bin* into = nullptr;
  for (Bin& b : next->bins)
    if (b.id == bin.id) into = &b;
  if (!into) {
    next->bins.push_back(Bin{.id = bin.id, .name = bin.name});
    into = &next->bins.back();
  }
  for (Source& s : sources) {
    bool there = false;
    for (Source& have : next->sources)
      if (have.id == s.id) {
        have = s;
        there = true;
      }
    if (there) continue;
    into->sources.push_back(s.id);
    next->sources.push_back(std::move(s));
  }
  record_.setSources(std::move(next));
}

}  // namespace tulvo::engine
