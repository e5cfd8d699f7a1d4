#include "internal/server/audiofx/effects.h"

namespace tulvo::audiofx {

jobs::SoundEffects Effects(const server::Server&, std::shared_ptr<engine::Engine>) {
  return {};
}

}  // namespace tulvo::audiofx
