/*
 * Runs a clip's picture through its plug-ins as a chain, each render reading the previous one's
 * output, and hands over the last result only once all have succeeded.
 */
#include "internal/server/picture/ofx_pass.h"

#include <fmt/format.h>

#include "internal/engine/model/clips.h"
#include "internal/ofxplug/ofxplug.h"

namespace tulvo::picture {

errs::Result<const text::Pic*> ofxPass(const engine::Clip& c, const text::Pic* pic, double o,
                                       text::Pic& into, std::stop_token stop,
                                       const ofxplug::Setting& setting) {
  const std::vector<engine::PluginFX> chain = engine::OFXOn(c);
  if (chain.empty() || !pic) return pic;
  const text::Pic* cur = pic;
  text::Pic made;
  for (const engine::PluginFX& p : chain) {
    // A separate buffer, because from the second plug-in on cur points at made, which this render
    // still reads.
    text::Pic next = text::NewPic(pic->W, pic->H);
    if (errs::Status st =
            ofxplug::Render(p.plugin, p.params, pic->W, pic->H, cur->P, o, next.P, stop, setting);
        !st) {
      // The clip beside the plug-in, so the artist finds where it runs.
      errs::Error named(st.error().kind(), fmt::format("clip {}: {}", c.id, st.error().message()));
      // The renamed error is built from kind and message alone, so a hint has to be attached
      // again.
      if (errs::HintOf(st.error()).empty()) return named;
      return errs::Hinted(std::move(named), errs::HintOf(st.error()));
    }
    made = std::move(next);
    cur = &made;
  }
  into = std::move(made);
  return &into;
}

}  // namespace tulvo::picture
