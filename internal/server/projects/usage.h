// What the project still uses, for clean-up: the sources and compositions
// that some timeline or open proposal plays.
#pragma once

#include <set>
#include <string>

#include "internal/engine/session/engine.h"

namespace tulvo::projects {

struct Used {
  // Source ids, and "timeline:<id>" for a compound clip's timeline.
  std::set<std::string> sources;
  std::set<std::string> motions;  // composition names
};

// What the timelines not in skip use, with the laid-over timelines of the
// open proposals and of the caller's own proposal (empty for none).
Used Usage(engine::Engine& e, const std::set<std::string>& skip, const std::string& callerProposal);

}  // namespace tulvo::projects
