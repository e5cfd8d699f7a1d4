/*
 * Restyles a float RGBA picture in place, its colours premultiplied by alpha. The strength k or
 * amount blends from the untouched picture at 0 to the full effect at 1. Effects that work on the
 * pixel alone write straight into it; edgesOf, halftone and rgbSplit read other pixels as well and
 * so take a copy first, or they would read pixels already changed.
 */
#include "internal/render/stylise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "internal/render/fx_pixels.h"
#include "internal/render/hash.h"
#include "internal/render/hue.h"
#include "internal/text/colours.h"

namespace tulvo::render {

namespace {

constexpr float halfRoot2 = 0.70710678f;

float lumaOf(const float* px) { return Luma(px[0], px[1], px[2]); }

// The colour channels of px mixed toward t by f.
void mixColours(float* px, float t, float f) {
  // An f of 0 keeps the colour and 1 replaces it; alpha is left alone.
  for (int c = 0; c < 3; c++) px[c] += (t - px[c]) * f;
}

}  // namespace

void invert(float* pic, int w, int h, const engine::Effect&, double k) {
  const float kf = float(k);
  EachPixel(pic, w, h, [&](float* px, int, int) {
    // With premultiplied colour the inverse of c is a - c, so the full step is a - 2c: alpha 0.5
    // and colour 0.2 become 0.3.
    for (int c = 0; c < 3; c++) px[c] += (px[3] - 2 * px[c]) * kf;
  });
}

void mono(float* pic, int w, int h, const engine::Effect&, double k) {
  const float kf = float(k);
  // Luma of premultiplied channels already carries the alpha, so it can be mixed in without
  // dividing.
  EachPixel(pic, w, h, [&](float* px, int, int) { mixColours(px, lumaOf(px), kf); });
}

void colorPop(float* pic, int w, int h, const engine::Effect& e, double k) {
  const std::array<float, 3> kept = text::RGBOf(e.color, {255, 0, 0, 255});
  const float hk = HueOf(kept[0], kept[1], kept[2]).hue;
  const float reach = e.size > 0 ? float(e.size) : 0.08f, kf = float(k);
  EachPixel(pic, w, h, [&](float* px, int, int) {
    const HueSat hs = HueOf(px[0], px[1], px[2]);
    // Hue wraps at 1, so the shorter way round is taken.
    const float d = std::abs(hs.hue - hk), dd = std::min(d, 1 - d);
    // Fully kept up to reach and gone at 1.5 times reach: with 0.08, a distance of 0.10 gives
    // (0.12 - 0.10) / 0.04 = 0.5.
    const float inHue = std::clamp((1.5f * reach - dd) / (0.5f * reach), 0.0f, 1.0f);
    // Greys never count as the kept hue.
    const float inSat = std::clamp((hs.sat - 0.15f) / 0.15f, 0.0f, 1.0f);
    mixColours(px, lumaOf(px), (1 - inHue * inSat) * kf);
  });
}

void inkOf(float* pic, int w, int h, const engine::Effect& e, double k) {
  const float level = e.size > 0 ? float(e.size) : 0.5f, kf = float(k);
  const std::array<float, 3> light = text::RGBOf(e.color, {255, 255, 255, 255});
  EachPixel(pic, w, h, [&](float* px, int, int) {
    const float a = px[3];
    // Fully transparent pixels have no colour to judge, and the division by a below needs it above
    // 0.
    if (!(a > 0)) return;
    // A narrow ramp instead of a hard step keeps outlines smooth: at level 0.5, luma 0.49 gives 0,
    // 0.5 gives a half and 0.51 gives 1.
    const float t = std::clamp((lumaOf(px) / a - level) / 0.02f + 0.5f, 0.0f, 1.0f);
    for (int c = 0; c < 3; c++) px[c] += (light[c] * t * a - px[c]) * kf;
  });
}

void edgesOf(float* pic, int w, int h, const engine::Effect& e, double k) {
  if (w <= 0 || h <= 0) return;
  const std::vector<float> copy(pic, pic + size_t(w) * size_t(h) * 4);
  // The two gradient sums read luma twelve times per pixel, so it is computed once up front.
  std::vector<float> lumas(size_t(w) * size_t(h));
  text::Parallel(h, [&](int lo, int hi) {
    for (size_t i = size_t(lo) * size_t(w); i < size_t(hi) * size_t(w); i++)
      lumas[i] = lumaOf(&copy[i * 4]);
  });
  auto L = [&](int x, int y) {
    // Reads past the border repeat the edge pixel, so the frame's own border doesn't show up as an
    // edge.
    return lumas[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
  };
  // The sampling distance grows with the picture, 1 at 1080 rows and 3 at 2160, to keep lines in
  // proportion.
  const int r = std::max(1, h / 720);
  const float gain = e.size > 0 ? float(e.size) : 1.0f, kf = float(k);
  const bool tint = !e.color.empty() && e.color != "none";
  const std::array<float, 3> tone = text::RGBOf(e.color, {255, 255, 255, 255});
  EachPixel(pic, w, h, [&](float* px, int x, int y) {
    const float gx = L(x + r, y - r) + 2 * L(x + r, y) + L(x + r, y + r) - L(x - r, y - r) -
                     2 * L(x - r, y) - L(x - r, y + r);
    const float gy = L(x - r, y + r) + 2 * L(x, y + r) + L(x + r, y + r) - L(x - r, y - r) -
                     2 * L(x, y - r) - L(x + r, y - r);
    const float edge = std::min(1.0f, std::sqrt(gx * gx + gy * gy) * gain * 1.6f);
    const float* s = &copy[(size_t(y) * size_t(w) + size_t(x)) * 4];
    const float sa = s[3];
    for (int c = 0; c < 3; c++) {
      // With a tint, the edge takes that colour times alpha; without one, the pixel's own colour
      // scaled by the edge. The cap at sa keeps the result valid premultiplied colour.
      const float v = std::min(sa, tint ? tone[c] * edge * sa : s[c] * edge * 1.6f);
      px[c] = s[c] + (v - s[c]) * kf;
    }
  });
}

void halftone(float* pic, int w, int h, const engine::Effect& e, double k) {
  if (w <= 0 || h <= 0) return;
  // The default is 1 % of the height, 10.8 pixels at 1080 rows; below 3 pixels a dot could not be
  // told from its neighbours.
  const float cell = std::max(3.0f, (e.size > 0 ? float(e.size) : 0.01f) * float(h));
  const std::vector<float> copy(pic, pic + size_t(w) * size_t(h) * 4);
  const float kf = float(k);
  EachPixel(pic, w, h, [&](float* px, int x, int y) {
    // The grid is turned by 45°: (qx, qy) are the pixel's place on it.
    const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
    const float qx = (fx + fy) * halfRoot2, qy = (fy - fx) * halfRoot2;
    const float cx = (std::floor(qx / cell) + 0.5f) * cell;
    const float cy = (std::floor(qy / cell) + 0.5f) * cell;
    // Turns the cell's centre back to picture coordinates. Centres of border cells can lie outside
    // the picture, hence the clamp.
    const int sx = std::clamp(int(std::floor((cx - cy) * halfRoot2)), 0, w - 1);
    const int sy = std::clamp(int(std::floor((cy + cx) * halfRoot2)), 0, h - 1);
    const float* s = &copy[(size_t(sy) * size_t(w) + size_t(sx)) * 4];
    const float sa = s[3];
    // A transparent sample counts as white, which has the smallest dot.
    const float l = sa > 0 ? std::clamp(lumaOf(s) / sa, 0.0f, 1.0f) : 1.0f;
    // Darker cells get larger dots. Black gives 0.675 of a cell, more than half, so neighbouring
    // dots merge; luma 0.75 gives half that radius.
    const float radius = std::sqrt(1 - l) * 0.5f * cell * 1.35f;
    // The edge of a dot fades over one pixel.
    const float ink = std::clamp(radius + 0.75f - std::hypot(qx - cx, qy - cy), 0.0f, 1.0f);
    // Dots are the cell's colour at 40 %, the paper between them 8 % lighter.
    for (int c = 0; c < 3; c++) {
      const float target = s[c] * 0.4f * ink + (1 - ink) * std::min(1.08f * s[c], sa);
      px[c] += (target - px[c]) * kf;
    }
  });
}

void rgbSplit(float* pic, int w, int h, const engine::Effect& e, double amount) {
  if (w <= 0 || h <= 0) return;
  // Beyond the picture's size every read falls outside it alike; held there,
  // a huge keyed amount still rounds to a number.
  const double reach = 2.0 * std::max(w, h);
  // At amount 1 the shift is 2 % of the width, about 38 pixels at 1920.
  const double d = std::clamp(amount * 0.02 * w, -reach, reach);
  // An angle that is not finite would make lround's result unspecified, so it counts as 0.
  const double theta = std::isfinite(e.angle) ? e.angle * std::numbers::pi / 180 : 0;
  const long dx = std::lround(std::cos(theta) * d), dy = std::lround(std::sin(theta) * d);
  const std::vector<float> copy(pic, pic + size_t(w) * size_t(h) * 4);
  static constexpr float clear[4] = {0, 0, 0, 0};
  auto P = [&](long x, long y) -> const float* {
    if (x < 0 || y < 0 || x >= w || y >= h) return clear;
    return &copy[(size_t(y) * size_t(w) + size_t(x)) * 4];
  };
  EachPixel(pic, w, h, [&](float* px, int x, int y) {
    const float* red = P(x - dx, y - dy);
    const float* blue = P(x + dx, y + dy);
    const float a = P(x, y)[3];
    px[0] = red[0];
    px[2] = blue[2];
    // Green stays in place while red and blue come from opposite sides, so the largest of the
    // three alphas is needed to cover all of them.
    px[3] = std::max({a, red[3], blue[3]});
  });
}

void vignette(float* pic, int w, int h, const engine::Effect&, double amount) {
  const float A = float(amount);
  EachPixel(pic, w, h, [&](float* px, int x, int y) {
    // In parts of width and height, so the shape follows the frame's aspect.
    const float u = (float(x) + 0.5f) / float(w) - 0.5f, v = (float(y) + 0.5f) / float(h) - 0.5f;
    const float t =
        std::clamp((std::sqrt(u * u + v * v) / 0.7071067811865476f - 0.3f) / 0.7f, 0.0f, 1.0f);
    // A smoothstep from 1 down to 1 - A: no darkening within 0.3 of the way to the corner, the
    // full amount at the corner, and half of it at t = 0.5.
    const float g = 1 - A * t * t * (3 - 2 * t);
    for (int c = 0; c < 3; c++) px[c] *= g;
  });
}

void grain(float* pic, int w, int h, const engine::Effect&, double amount, int64_t frame) {
  const float gs = 0.14f * float(amount);
  // The frame number is the hash's third coordinate, so the pattern changes from frame to frame.
  const int z = int(frame);
  EachPixel(pic, w, h, [&](float* px, int x, int y) {
    const float a = px[3];
    if (!(a > 0)) return;
    // Two uniform draws make a triangular noise in -1..1.
    const float n = unitHash(x, y, z) + unitHash(x + 7919, y + 104729, z) - 1;
    // One delta for all three channels makes the noise vary in brightness, not in tint, and
    // scaling by alpha fades it out with the pixel.
    const float delta = a * n * gs;
    for (int c = 0; c < 3; c++) px[c] = std::max(0.0f, px[c] + delta);
  });
}

}  // namespace tulvo::render
