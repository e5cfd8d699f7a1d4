#include "internal/server/audiofx/effects.h"

#include "internal/engine/session/engine.h"
#include "internal/server/audiofx/ramp_sound.h"

namespace tulvo::audiofx {

jobs::SoundEffects Effects(const server::Server&, std::shared_ptr<engine::Engine> e) {
  jobs::SoundEffects fx;
  fx.RampSound = [e](const jobs::Prepared& p) {
    return RampSound({}, e->Dir(), p.src, *p.clip, p.pre, p.frames, p.fps);
  };
  return fx;
}

}  // namespace tulvo::audiofx
