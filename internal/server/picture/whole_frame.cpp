#include <cstring>

#include <fmt/format.h>

#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/drawn.h"
#include "internal/server/picture/placement.h"

namespace tulvo::picture {

bool Comp::plainCut(const Layer& l) const {
  if (!l.Src || !l.Src->compound.empty() || l.Src->still || l.Src->stacked) return false;
  if (l.Up > 0 || l.Down > 0) return false;
  const engine::Clip& c = *l.C;
  if (engine::IsTitle(c) || engine::IsMotion(c) || engine::IsAdjustment(c)) return false;
  if (!placedMixed(c) || !c.anim.empty() || !c.filter.empty() || !engine::OFXOn(c).empty())
    return false;
  if ((c.grade && *c.grade != engine::Grade{}) || (c.layer && *c.layer != engine::Layer{}))
    return false;
  if (engine::Rate(c) != 1 || engine::Ramped(c) || c.freeze || c.held_from) return false;
  for (const Layer& o : layers_)
    if (&o != &l && o.A < l.B && l.A < o.B) return false;
  return true;
}

// A straight cut's frames are the decoder's bytes as they are: placing,
// mixing and packing them through float pictures gives the same bytes
// after moving some twenty times as many.
errs::Result<bool> Comp::wholeFrame(std::stop_token stop, int64_t f) {
  if (!Straight || Into.empty() || aces_ || O.Alpha || depth_ > 0) return false;
  const Layer* one = nullptr;
  for (const Layer& l : layers_) {
    if (f < l.A || f >= l.B) {
      if (f >= l.B) ended(l);
      continue;
    }
    if (one) return false;
    one = &l;
  }
  if (!one || !one->Src || !one->Src->compound.empty()) return false;
  const engine::Clip& c = *one->C;
  if (engine::IsTitle(c) || engine::IsMotion(c) || engine::IsAdjustment(c)) return false;
  if (c.layer && !c.layer->matte.empty()) return false;
  // A plug-in's picture is not the decoder's; asked here first, so the
  // plug-in is not run once for nothing before the drawing runs it again.
  if (!engine::OFXOn(c).empty()) return false;

  auto prepared = prep(stop, *one, f, false);
  if (!prepared) return prepared.error();
  if (!*prepared) return false;
  const Drawn& d = **prepared;
  // A picture made for the clip (not read from its decoder) is what shows.
  if (d.p || !placedMixed(c) || ModeOf(c) != 0 || d.grade || d.ly.radius > 0 ||
      !(static_cast<float>(d.alpha) >= 1) ||
      !PixelForPixel(d.xs, O.W, O.H, O.W, O.H, d.crop, d.ly.tile))
    return false;
  // Made here when the clip's first frame goes straight too, so that which
  // frames go straight does not hang on where a compositor started. A read
  // that fails is read again, and its error given, by the drawing.
  auto dec = decoders_.find(c.id);
  if (dec == decoders_.end()) {
    if (!mediaAt(stop, *one, f)) return false;
    dec = decoders_.find(c.id);
    if (dec == decoders_.end()) return false;
  }
  auto raw = dec->second->rawAt(f);
  if (!raw || !*raw || (*raw)->w != O.W || (*raw)->h != O.H) return false;
  const Decoder::Raw& r = **raw;
  if (r.planes) {
    if (!IntoYUV420 || Into.size() < r.bytes.size()) return false;
    std::memcpy(Into.data(), r.bytes.data(), r.bytes.size());
  } else if (!Straight(r.bytes, O.W, O.H, Into)) {
    return false;
  }
  IntoF = f;
  return true;
}

}  // namespace tulvo::picture
