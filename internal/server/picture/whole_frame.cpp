#include <fmt/format.h>

#include "internal/engine/model/clips.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/drawn.h"
#include "internal/server/picture/placement.h"

namespace tulvo::picture {

// A straight cut's frames are the decoder's bytes as they are: placing,
// mixing and packing them through float pictures gives the same bytes
// after moving some twenty times as many.
errs::Result<bool> Comp::wholeFrame(std::stop_token stop, int64_t f) {
  if (!Straight || Into.empty() || aces_ || O.Alpha || depth_ > 0) return false;
  const Layer* one = nullptr;
  for (const Layer& l : layers_) {
    if (f < l.A || f >= l.B) {
      if (f >= l.B) decoders_.erase(l.C->id);
      continue;
    }
    if (one) return false;
    one = &l;
  }
  if (!one || !one->Src || !one->Src->compound.empty()) return false;
  const engine::Clip& c = *one->C;
  if (engine::IsTitle(c) || engine::IsMotion(c) || engine::IsAdjustment(c)) return false;
  if (c.layer && !c.layer->matte.empty()) return false;
  // Made on the clip's first frame drawn the ordinary way.
  auto dec = decoders_.find(c.id);
  if (dec == decoders_.end()) return false;

  auto prepared = prep(stop, *one, f, false);
  if (!prepared) return prepared.error();
  if (!*prepared) return false;
  const Drawn& d = **prepared;
  if (!placedMixed(c) || ModeOf(c) != 0 || d.grade || d.ly.radius > 0 ||
      !(static_cast<float>(d.alpha) >= 1) ||
      !PixelForPixel(d.xs, O.W, O.H, O.W, O.H, d.crop, d.ly.tile))
    return false;
  // A read that fails is read again, and its error given, by the drawing.
  auto raw = dec->second->rawAt(f);
  if (!raw || !*raw || (*raw)->w != O.W || (*raw)->h != O.H) return false;
  if (!Straight((*raw)->bytes, O.W, O.H, Into)) return false;
  IntoF = f;
  return true;
}

}  // namespace tulvo::picture
