/*
 * Turns colour or brightness into a factor that scales all four premultiplied channels, so a keyed
 * pixel fades without its colour drifting from its alpha. The keys divide by alpha first, to judge
 * the straight colour, and pass over transparent pixels. chromaKey hands colours without a
 * dominant channel to chromaDistance. matteControls works on the alpha a key has left, so it has
 * to run after it.
 */
#include "internal/render/keys.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "internal/render/blur.h"
#include "internal/render/fx_pixels.h"
#include "internal/render/hue.h"
#include "internal/text/colours.h"
#include "internal/text/parallel.h"

namespace tulvo::render {

namespace {

float softOr(double size, float def) { return size > 0 ? float(size) : def; }

}  // namespace

void chromaKey(float* pic, int w, int h, const engine::Effect& e, double k) {
  const std::array<float, 3> key = text::RGBOf(e.color, {0, 255, 0, 255});
  const int ch = Dominant(key[0], key[1], key[2]);
  if (ch < 0) {
    chromaDistance(pic, w, h, e, k, key);
    return;
  }
  const float soft = softOr(e.size, 0.12f), kf = float(k);
  const int o1 = (ch + 1) % 3, o2 = (ch + 2) % 3;
  EachPixel(pic, w, h, [&](float* px, int, int) {
    const float a = px[3];
    if (!(a > 0)) return;
    const float d = px[ch] / a, o = std::max(px[o1], px[o2]) / a;
    const float l = d - o;
    if (l <= 0) return;
    // With the default softness a lead of 0.05 keeps the pixel, 0.11 removes half and 0.17 removes
    // it all. Leads under 0.05 still lose their excess colour below.
    const float m = std::clamp((l - 0.05f) / soft, 0.0f, 1.0f);
    const float keep = 1 - m * kf;
    // The key colour's excess comes down to the other channels.
    if (!e.no_spill) px[ch] = (d + (o - d) * kf) * a;
    for (int c = 0; c < 4; c++) px[c] *= keep;
  });
}

void chromaDistance(float* pic, int w, int h, const engine::Effect& e, double k,
                    std::array<float, 3> key) {
  const float yk = Luma(key[0], key[1], key[2]);
  // Just the colour differences are compared, not brightness, so a white key also takes greys and
  // black.
  const float cb0 = 0.5389f * (key[2] - yk), cr0 = 0.635f * (key[0] - yk);
  const float soft = softOr(e.size, 0.12f), kf = float(k);
  EachPixel(pic, w, h, [&](float* px, int, int) {
    const float a = px[3];
    if (!(a > 0)) return;
    float r = px[0] / a, g = px[1] / a, b = px[2] / a;
    const float y = Luma(r, g, b);
    const float dist = std::hypot(0.5389f * (b - y) - cb0, 0.635f * (r - y) - cr0);
    // Fully keyed up to a distance of 0.08, then fading out over the softness.
    float m = std::clamp((0.08f + soft - dist) / soft, 0.0f, 1.0f);
    if (m <= 0) return;
    m *= kf;
    const float keep = 1 - m;
    if (!e.no_spill) {
      r += (y - r) * m;
      g += (y - g) * m;
      b += (y - b) * m;
    }
    px[0] = r * a * keep;
    px[1] = g * a * keep;
    px[2] = b * a * keep;
    px[3] = a * keep;
  });
}

void lumaKey(float* pic, int w, int h, const engine::Effect& e, double k) {
  // The near-black default applies when neither bound is set. With high alone, low stays 0 and
  // removes nothing.
  const float lo = e.high <= 0 && e.low <= 0 ? 0.05f : float(e.low);
  const float soft = softOr(e.size, 0.05f);
  const float hi = e.high > 0 ? float(e.high) : 1.0f;
  const float kf = float(k);
  EachPixel(pic, w, h, [&](float* px, int, int) {
    const float a = px[3];
    if (!(a > 0)) return;
    const float y = Luma(px[0] / a, px[1] / a, px[2] / a);
    float keep = std::clamp((y - lo + soft) / soft, 0.0f, 1.0f);
    if (hi < 1) keep *= std::clamp((hi + soft - y) / soft, 0.0f, 1.0f);
    if (e.invert) keep = 1 - keep;
    const float f = 1 - (1 - keep) * kf;
    for (int c = 0; c < 4; c++) px[c] *= f;
  });
}

void matteControls(float* pic, int w, int h, const engine::Effect& e) {
  if (w <= 0 || h <= 0) return;
  if (e.choke != 0 || e.matte_blur > 0) {
    // One blur serves both controls, at the larger amount: a choke of -2 on 1080 rows gives 21.6
    // pixels.
    const double sigma = std::max(std::abs(e.choke), e.matte_blur) * 0.01 * h;
    std::vector<float> blurred(pic, pic + size_t(w) * size_t(h) * 4);
    BlurPic(blurred.data(), w, h, sigma);
    // A grown matte's edge lies where the blurred alpha is 0.05, a shrunk
    // one's where it is 0.5; without a choke the blurred alpha is the matte.
    float t = 0, span = 1;
    // Growing maps blurred alpha 0.05..0.5 to 0..1, so the old edge becomes solid; shrinking maps
    // 0.5..0.95, so it becomes clear.
    if (e.choke > 0) {
      t = 0.05f;
      span = 0.45f;
    } else if (e.choke < 0) {
      t = 0.5f;
      span = 0.45f;
    }
    text::Parallel(h, [&](int lo, int hi) {
      for (size_t i = size_t(lo) * size_t(w); i < size_t(hi) * size_t(w); i++) {
        float* px = pic + i * 4;
        const float* b = blurred.data() + i * 4;
        const float ea = b[3], f = px[3];
        // Colour must follow the new alpha to stay premultiplied; the branches below also avoid
        // dividing by a zero alpha.
        const float a = std::clamp((ea - t) / span, 0.0f, 1.0f);
        if (f >= a && f > 0) {
          for (int c = 0; c < 3; c++) px[c] *= a / f;
        } else if (ea > 0) {
          // Where the matte grew the colour comes from the blurred copy.
          for (int c = 0; c < 3; c++) px[c] = b[c] * a / ea;
        } else {
          px[0] = px[1] = px[2] = 0;
        }
        px[3] = a;
      }
    });
  }
  if (e.show_matte)
    EachPixel(pic, w, h, [](float* px, int, int) {
      px[0] = px[1] = px[2] = px[3];
      px[3] = 1;
    });
}

}  // namespace tulvo::render
