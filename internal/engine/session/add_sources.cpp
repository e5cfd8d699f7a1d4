// Adding sources to the project, or replacing them where the id is taken.
#include <memory>
#include <mutex>
#include <vector>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/project_record.h"

namespace tulvo::engine {

void ProjectRecord::addSources(const Bin& bin, const std::vector<Source>& sources) {
  auto next = std::make_shared<engine::Project>(*project_);
  // The last bin with the id, as a project whose bins repeat one reads.
  Bin* into = nullptr;
  for (Bin& b : next->bins)
    if (b.id == bin.id) into = &b;
  if (!into) {
    Bin made;
    made.id = bin.id;
    made.name = bin.name;
    next->bins.push_back(std::move(made));
    into = &next->bins.back();
  }
  Sources::Map m(src_.begin(), src_.end());
  for (const Source& s : sources) {
    bool taken = false;
    for (Source& old : next->sources)
      if (old.id == s.id) {
        old = s;
        taken = true;
      }
    m.insert_or_assign(s.id, s);
    if (taken) continue;
    next->sources.push_back(s);
    into->sources.push_back(s.id);
  }
  publish(std::move(next), engine::Sources(std::move(m)));
}

void Engine::AddSources(const engine::Bin& bin, const std::vector<engine::Source>& sources) {
  std::lock_guard lock(mu_);
  record_.addSources(bin, sources);
}

}  // namespace tulvo::engine
