/*
 * Draws the finishing looks straight onto a clip's premultiplied float pixels. Two entry points
 * ask the caller's finder for each kind and hand the effect and its amount to that look's
 * function, and each function splits its pixel work by rows. Where a look needs more than the
 * pixel at hand, it first fills a plane or copy of its own and reads from that while the picture
 * changes. Chance comes from hashing coordinates, frame groups and the clip id, so nothing is kept
 * between frames and frames can be drawn in any order.
 */
#include "internal/render/looks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "internal/render/hash.h"
#include "internal/render/light_fx.h"
#include "internal/text/blur.h"
#include "internal/text/colours.h"
#include "internal/text/parallel.h"

namespace tulvo::render {
namespace {

// Rec. 709 weights. On a premultiplied pixel the result is luma times alpha, so photocopy divides
// by alpha to get the straight value.
float lumaOf(const float* px) { return 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2]; }

// The remainder of v by n in 0..n − 1.
int wrap(int v, int n) {
  // C++ gives the remainder the sign of v: −7 % 64 is −7, which the next line turns into 57. n
  // must be above 0.
  const int m = v % n;
  return m < 0 ? m + n : m;
}

// The hash takes ints; frames and seeds are carried over by their low 32
// bits, as the wrapping arithmetic inside it would.
int low32(int64_t v) { return int(uint32_t(uint64_t(v))); }

}  // namespace

void looksApply(float* pic, int w, int h, const engine::Clip& c, const FXFinder& find,
                int64_t frame) {
  // Each look works on the result of the one before, so reordering these lines changes the
  // picture: scanlines, coming last, also darken rows the glitch has torn.
  if (FoundFX f = find("halation"); f.fx && f.amount > 0) halation(pic, w, h, *f.fx, f.amount);
  if (FoundFX f = find("flare"); f.fx && f.amount > 0) flare(pic, w, h, *f.fx, f.amount);
  if (FoundFX f = find("photocopy"); f.fx && f.amount > 0)
    photocopy(pic, w, h, *f.fx, frame, f.amount);
  if (FoundFX f = find("glitch"); f.fx && f.amount > 0)
    glitch(pic, w, h, *f.fx, frame, c.id, f.amount);
  if (FoundFX f = find("scanlines"); f.fx && f.amount > 0)
    scanlines(pic, w, h, *f.fx, frame, f.amount);
}

void outlineApply(float* pic, int w, int h, const FXFinder& find) {
  if (FoundFX f = find("outline"); f.fx && f.amount > 0) outline(pic, w, h, *f.fx, f.amount);
}

void scanlines(float* pic, int w, int h, const engine::Effect& e, int64_t frame, double k) {
  if (w <= 0 || h <= 0) return;
  const double period = std::max(2.0, (e.size > 0 ? e.size : 0.004) * h);
  // Only the phase's place within a period counts; taking it there first
  // keeps late frames as exact as early ones.
  const double phase = std::fmod(double(frame) * e.speed * period * 0.125, period);
  const double depth = 0.45 * std::min(1.0, k);
  text::Parallel(h, [&](int lo, int hi) {
    for (int y = lo; y < hi; y++) {
      // Adding the phase to the row makes the pattern climb as it grows; the 0.5 samples the row's
      // middle.
      const double ramp = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (phase + y + 0.5) / period);
      // Squaring narrows the dark lines: half-way up the cosine the ramp is 0.5, so at full depth
      // a row keeps 1 − 0.45 × 0.25 = 0.8875.
      const float keep = float(1 - depth * ramp * ramp);
      float* px = pic + size_t(y) * w * 4;
      for (int x = 0; x < w; x++, px += 4)
        for (int c = 0; c < 3; c++) px[c] *= keep;
    }
  });
}

uint32_t seedOf(std::string_view clipID) {
  uint32_t hash = 2166136261u;
  for (char ch : clipID) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed and give
    // another hash there.
    hash ^= uint8_t(ch);
    hash *= 16777619u;
  }
  return hash;
}

std::vector<GlitchBand> GlitchBands(int w, int h, const engine::Effect& e, int64_t frame,
                                    std::string_view clipID, double k) {
  // A speed beyond any clip's length holds one glitch for the whole clip.
  const int64_t hold = e.speed <= 0 ? 2 : std::max<int64_t>(1, int64_t(std::min(e.speed, 1e9)));
  const int group = low32(frame / hold), seed = low32(seedOf(clipID));
  // Draws are picked by number, not by sequence. The offsets 10, 30, 50 and 70 below keep the
  // bands' properties on separate numbers as long as there are at most 20 bands.
  auto draw = [&](int n) { return double(unitHash(seed, group, n)); };
  // At amount 1 a group glitches when its draw is at most 0.3; from amount 3 on the limit stays at
  // 0.9.
  if (draw(1) > std::min(0.9, 0.3 * k)) return {};
  const int count = int(draw(2) * 6) + 3;
  const double reach = std::min(2.0, k);
  std::vector<GlitchBand> bands(static_cast<size_t>(count));
  for (int b = 0; b < count; b++)
    bands[b] = GlitchBand{
        .row = int(draw(b + 10) * h),
        .height = std::max(2, int((draw(b + 30) * 0.07 + 0.01) * h)),
        .shift = int((draw(b + 50) * 2 - 1) * 0.06 * reach * w),
        .split = int(0.01 * reach * w * draw(b + 70)),
    };
  return bands;
}

void glitch(float* pic, int w, int h, const engine::Effect& e, int64_t frame,
            std::string_view clipID, double k) {
  if (w <= 0 || h <= 0) return;
  const std::vector<GlitchBand> bands = GlitchBands(w, h, e, frame, clipID, k);
  if (bands.empty()) return;
  // Every band reads the untorn copy, so where bands overlap the last one
  // decides the row.
  std::vector<int> bandOf(size_t(h), -1);
  // A band may start near the bottom and run past it; the bounds cut it to the picture's rows.
  for (size_t b = 0; b < bands.size(); b++)
    for (int y = std::max(0, bands[b].row); y < std::min(h, bands[b].row + bands[b].height); y++)
      bandOf[y] = int(b);
  const std::vector<float> copy(pic, pic + size_t(w) * size_t(h) * 4);
  text::Parallel(h, [&](int lo, int hi) {
    for (int y = lo; y < hi; y++) {
      if (bandOf[y] < 0) continue;
      const GlitchBand& band = bands[bandOf[y]];
      const float* src = copy.data() + size_t(y) * w * 4;
      float* out = pic + size_t(y) * w * 4;
      for (int x = 0; x < w; x++) {
        // Reading from x − shift moves the row right for a positive shift. With w 64, shift 5 and
        // split 2, pixel 0 takes red from column 57, green from 59 and blue from 61.
        const float* red = src + size_t(wrap(x - band.shift - band.split, w)) * 4;
        const float* green = src + size_t(wrap(x - band.shift, w)) * 4;
        const float* blue = src + size_t(wrap(x - band.shift + band.split, w)) * 4;
        float* px = out + size_t(x) * 4;
        px[0] = red[0];
        px[1] = green[1];
        px[2] = blue[2];
        // The largest of the three alphas keeps every channel at or below its pixel's alpha, as
        // premultiplied colour requires, if the source pixels kept to that.
        px[3] = std::max({red[3], green[3], blue[3]});
      }
    }
  });
}

void photocopy(float* pic, int w, int h, const engine::Effect& e, int64_t frame, double k) {
  if (w <= 0 || h <= 0) return;
  const auto paper = text::RGBOf(e.color, {241, 238, 228, 255});
  constexpr float ink[3] = {0.07f, 0.07f, 0.08f};
  const float level = float(e.size > 0 ? e.size : 0.5);
  const float strength = float(std::min(1.0, k));
  const int z = low32(frame / 3);
  const size_t n = size_t(w) * size_t(h);
  std::vector<float> tone(n);
  text::Parallel(h, [&](int lo, int hi) {
    for (size_t i = size_t(lo) * w; i < size_t(hi) * w; i++) {
      const float* px = pic + i * 4;
      // Transparent pixels count as white; as 0 they would bleed darkness through the blur and ink
      // the shape's edges.
      tone[i] = px[3] > 0 ? lumaOf(px) / px[3] : 1.0f;
    }
  });
  text::BlurPlane(tone.data(), w, h, 0.0012 * h);
  text::Parallel(h, [&](int lo, int hi) {
    for (int y = lo; y < hi; y++) {
      const float v = (y + 0.5f) / float(h) - 0.5f;
      for (int x = 0; x < w; x++) {
        float* px = pic + (size_t(y) * w + x) * 4;
        const float a = px[3];
        if (a <= 0) continue;
        const float u = (x + 0.5f) / float(w) - 0.5f;
        // 0 at the centre and nearly 0.24 in the corners; added to the tone, it pushes them toward
        // paper.
        const float edge = 0.48f * (u * u + v * v);
        const float grain = unitHash(x / 2, y / 2, z) - 0.5f;
        const float speck = unitHash(x / 3 + 911, y / 3 + 313, z) > 0.996f ? 1.0f : 0.0f;
        // A soft threshold: with no edge or grain, a tone at the level gives half ink, 0.1 below
        // it about 0.8 and 0.1 above it about 0.2.
        const float step =
            1 / (std::exp((tone[size_t(y) * w + x] - level + edge + 0.12f * grain) * 14) + 1);
        const float t = std::min(1.0f, speck + step);
        for (int c = 0; c < 3; c++) {
          // Scaled by the pixel's alpha to stay premultiplied; the alpha itself is left alone.
          const float target = ((1 - t) * paper[c] + t * ink[c]) * a;
          px[c] += (target - px[c]) * strength;
        }
      }
    }
  });
}

void outline(float* pic, int w, int h, const engine::Effect& e, double k) {
  if (w <= 0 || h <= 0) return;
  const auto colour = text::RGBOf(e.color, {255, 255, 255, 255});
  const float strength = float(std::min(1.0, k));
  const size_t n = size_t(w) * size_t(h);
  std::vector<float> spread(n);
  text::Parallel(h, [&](int lo, int hi) {
    for (size_t i = size_t(lo) * w; i < size_t(hi) * w; i++) spread[i] = pic[i * 4 + 3];
  });
  text::BlurPlane(spread.data(), w, h, 0.7 * std::max(1.0, h * (e.size > 0 ? e.size : 0.006)));
  text::Parallel(h, [&](int lo, int hi) {
    for (size_t i = size_t(lo) * w; i < size_t(hi) * w; i++) {
      float* px = pic + i * 4;
      // Blurred alpha of 0.04 gives no line, 0.10 half and 0.16 a full one. The last factor leaves
      // the line just the uncovered share, so opaque pixels stay untouched and the alpha sum can't
      // pass 1.
      const float m = std::clamp((spread[i] - 0.04f) / 0.12f, 0.0f, 1.0f) * strength * (1 - px[3]);
      if (m <= 0) continue;
      for (int c = 0; c < 3; c++) px[c] += colour[c] * m;
      px[3] += m;
    }
  });
}

}  // namespace tulvo::render
