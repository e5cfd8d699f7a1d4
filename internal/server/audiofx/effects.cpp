/*
 * Fills the sound graph's effect slots with functions from the audio library and from this folder.
 * The chain, pan and key slots need no project and are assigned first; the ramp and plugin slots
 * are assigned only when an engine is given, since they work in its folder.
 */
#include "internal/server/audiofx/effects.h"

#include <cmath>

#include "internal/audio/afx_chain.h"
#include "internal/audio/key_expr.h"
#include "internal/audio/pan_filter.h"
#include "internal/engine/session/engine.h"
#include "internal/server/audiofx/ramp_sound.h"
#include "internal/server/audiofx/sound_plugins.h"

namespace tulvo::audiofx {

jobs::SoundEffects Effects(const server::Server&, std::shared_ptr<engine::Engine> e) {
  jobs::SoundEffects fx;
  fx.AfxChain = audio::AfxChain;
  fx.PanFilter = audio::PanFilter;
  // The graph's time starts pre frames before the clip's frame 0.
  fx.KeyExpr = [](const std::vector<engine::Key>& keys, double fps, int64_t pre) {
    return audio::KeyExpr(keys, fps, double(pre));
  };
  // The files the rest make live in the project's cache folder.
  if (!e) return fx;
  // Holds the shared pointer by value, so the engine lives as long as the returned slots do.
  fx.RampSound = [e](const jobs::Prepared& p) {
    return RampSound({}, e->Dir(), p.src, *p.clip, p.pre, p.frames, p.fps);
  };
  fx.PluginSound = [e](const std::vector<engine::PluginFX>& chain, const jobs::Prepared& job) {
    // The span is a length in source frames and so drops the sign of the speed, while r keeps it:
    // 100 frames at speed -2 span 200.
    return PluginSound(e->Dir(), {.clip = job.clip,
                                  .chain = chain,
                                  .file = job.src,
                                  .ramp = job.ramped,
                                  .first = job.first,
                                  .span = double(job.frames) * std::abs(job.speed),
                                  .r = job.speed,
                                  .fps = job.fps,
                                  .total = job.frames});
  };
  return fx;
}

}  // namespace tulvo::audiofx
