// One pixel of a layer mixed onto a canvas without coverage, shared by the
// mix of a drawn layer and by a placement mixed as it is drawn, so both
// give the same bits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// |v| of each channel: its sign bit cleared, as std::abs does.
inline Px abs(Px v) {
  using Bits = uint32_t __attribute__((vector_size(16)));
  Bits bits;
  std::memcpy(&bits, &v, sizeof v);
  bits &= 0x7fffffffu;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// render::BlendCh of each channel at once, each worked out as it does.
inline Px BlendPx(int mode, Px a, Px b) {
  const Px one = Px{} + 1.0f, half = Px{} + 0.5f;
  switch (mode) {
    case 1:
      return a * b;
    case 2:
      return one - (one - b) * (one - a);
    case 3:
      return b < half ? 2.0f * a * b : one - 2.0f * (one - a) * (one - b);
    case 4: {
      const Px c = half - abs(b - half);
      return a > half ? b + (2.0f * a - one) * (one - b) * c : b - (one - 2.0f * a) * b * c;
    }
    case 5:
      return a < half ? 2.0f * a * b : one - 2.0f * (one - a) * (one - b);
    case 6: {
      const Px sum = a + b;
      return sum < one ? sum : one;
    }
    case 7:
      return abs(a - b);
    case 8:
      return b < a ? b : a;
    case 9:
      return a < b ? b : a;
    default:
      return a;
  }
}

// The same in blend mode (render::BlendCh's number, not 0): the blend of
// the layer's colour with what is under it, over what is under it.
inline void MixBlendPixel(float* d, Px l, float s, int mode, bool fresh) {
  if (fresh) d[0] = d[1] = d[2] = 0;
  const float la = l[3];
  if (!(la * s > 0)) return;
  const float a = std::min(1.0f, la * s);
  // Divided by 1, an opaque pixel's colour is as it is.
  Px e = la == 1 ? l : l / la;
  e = e < 1.0f ? e : Px{} + 1.0f;  // std::min(1, e), NaN to 1 as well
  const Px under = fresh ? Px{} : Px{d[0], d[1], d[2], 0};
  const Px out = under + (BlendPx(mode, e, under) - under) * a;
  for (int ch = 0; ch < 3; ++ch) d[ch] = out[ch];
}

}  // namespace tulvo::picture
