// An undo, redo or going back that brings back clips whose sources were
// taken out since brings those sources back first, so that the clips are
// not offline and the checks see them.
#include <string>
#include <unordered_set>
#include <vector>

#include "internal/engine/session/engine.h"

namespace tulvo::engine {

void Engine::bringBack(const Timeline& t) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const Clip& c : t.clips)
    if (removed_.contains(c.src) && !record_.sources().find(c.src) && seen.insert(c.src).second)
      ids.push_back(c.src);
  if (!ids.empty()) (void)restoreSources(ids);
}

}  // namespace tulvo::engine
