// One pixel of a layer mixed onto a canvas without coverage, shared by the
// mix of a drawn layer and by a placement mixed as it is drawn, so both
// give the same bits.
#pragma once

#include <algorithm>
#include <cstring>

#include "internal/render/blend.h"

namespace tulvo::picture {

// A pixel's four channels, worked on at once.
using Px = float __attribute__((vector_size(16)));

inline Px load(const float* p) {
  Px v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Mixes l (premultiplied RGBA) at strength s onto d (straight RGB): the
// layer's colour over what is under it, nothing under it when fresh. An
// opaque pixel's colour is divided by 1, which leaves it as it is, so it is
// not divided.
inline void MixNormalPixel(float* d, Px l, float s, bool fresh) {
  const float la = l[3];
  if (!(la * s > 0)) {
    if (fresh) d[0] = d[1] = d[2] = 0;
    return;
  }
  const float a = std::min(1.0f, la * s);
  Px e = la == 1 ? l : l / la;
  e = e < 1.0f ? e : Px{} + 1.0f;  // std::min(1, e), NaN to 1 as well
  const Px under = fresh ? Px{} : Px{d[0], d[1], d[2], 0};
  const Px out = under + (e - under) * a;
  for (int ch = 0; ch < 3; ++ch) d[ch] = out[ch];
}

// The same in blend mode (render::BlendCh's number, not 0): the blend of
// the layer's colour with what is under it, over what is under it.
inline void MixBlendPixel(float* d, Px l, float s, int mode, bool fresh) {
  if (fresh) d[0] = d[1] = d[2] = 0;
  const float la = l[3];
  if (!(la * s > 0)) return;
  const float a = std::min(1.0f, la * s);
  for (int ch = 0; ch < 3; ++ch) {
    const float under = fresh ? 0.0f : d[ch];
    // Divided by 1, an opaque pixel's colour is as it is.
    const float e = std::min(1.0f, la == 1 ? l[ch] : l[ch] / la);
    const float blend = render::BlendCh(mode, e, under);
    d[ch] = under + (blend - under) * a;
  }
}

}  // namespace tulvo::picture
