#include "internal/server/picture/ofx_pass.h"

#include "internal/engine/model/clips.h"
#include "internal/ofxplug/ofxplug.h"

namespace tulvo::picture {

errs::Result<const text::Pic*> ofxPass(const engine::Clip& c, const text::Pic* pic, double o,
                                       text::Pic& into) {
  const std::vector<engine::PluginFX> chain = engine::OFXOn(c);
  if (chain.empty() || !pic) return pic;
  const text::Pic* cur = pic;
  text::Pic made;
  for (const engine::PluginFX& p : chain) {
    text::Pic next = text::NewPic(pic->W, pic->H);
    if (errs::Status st = ofxplug::Render(p.plugin, p.params, pic->W, pic->H, cur->P, o, next.P);
        !st)
      return st.error();
    made = std::move(next);
    cur = &made;
  }
  into = std::move(made);
  return &into;
}

}  // namespace tulvo::picture
