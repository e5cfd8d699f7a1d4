// The sound graph's effect slots as this backend fills them, for one open
// project: renders, plates, the mixdown and the mix's measures all ask the
// graph with these.
#pragma once

#include <memory>

#include "internal/server/host/host.h"
#include "internal/server/jobs/sound_graph.h"

namespace tulvo::engine {
class Engine;
}

namespace tulvo::audiofx {

jobs::SoundEffects Effects(const server::Server& s, std::shared_ptr<engine::Engine> e);

}  // namespace tulvo::audiofx
