#include "internal/render/light_fx.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "internal/render/blur.h"
#include "internal/text/blur.h"
#include "internal/text/colours.h"
#include "internal/text/parallel.h"

namespace tulvo::render {
namespace {

float lumaOf(const float* px) { return 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2]; }

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Runs fn(i) for every pixel index of the w × h picture, rows split over
// worker tasks.
template <typename Fn>
void eachPixel(int w, int h, Fn&& fn) {
  text::Parallel(h, [&](int lo, int hi) {
    for (size_t i = size_t(lo) * w; i < size_t(hi) * w; i++) fn(i);
  });
}

// One running box average of radius r over n values in place, positions
// beyond either end reading the end value; tmp holds n floats.
void boxLine(float* v, int n, int r, float* tmp) {
  const float inv = 1.0f / float(2 * r + 1);
  float sum = float(r) * v[0] + float(std::max(r - (n - 1), 0)) * v[n - 1];
  for (int k = 0; k <= std::min(r, n - 1); k++) sum += v[k];
  for (int x = 0; x < n; x++) {
    tmp[x] = sum * inv;
    sum += v[std::min(x + r + 1, n - 1)] - v[std::max(x - r, 0)];
  }
  std::copy(tmp, tmp + n, v);
}

}  // namespace

void glow(float* pic, int w, int h, const engine::Effect& e, double k) {
  if (w <= 0 || h <= 0) return;
  const size_t n = size_t(w) * size_t(h);
  std::vector<float> light(n * 4, 0.0f);
  std::vector<char> lit(size_t(h), 0);
  text::Parallel(h, [&](int lo, int hi) {
    for (int y = lo; y < hi; y++)
      for (size_t i = size_t(y) * w; i < size_t(y + 1) * w; i++) {
        const float* px = pic + i * 4;
        if (!(px[3] > 0)) continue;
        float v = std::max(0.0f, (lumaOf(px) / px[3] - 0.55f) / 0.45f);
        if (v <= 0) continue;
        for (int c = 0; c < 4; c++) light[i * 4 + c] = px[c] * v;
        lit[y] = 1;
      }
  });
  // Nothing bright enough: the glow adds nothing, so skip its blur.
  if (std::none_of(lit.begin(), lit.end(), [](char l) { return l != 0; })) return;
  BlurPic(light.data(), w, h, h * (e.size > 0 ? e.size : 0.02));
  const bool tint = !e.color.empty();
  const auto tone = text::RGBOf(e.color, {255, 255, 255, 255});
  const float s = float(1.6 * k);
  eachPixel(w, h, [&](size_t i) {
    float* g = &light[i * 4];
    if (tint) {
      const float y = lumaOf(g) * 1.4f;
      for (int c = 0; c < 3; c++) g[c] = tone[c] * y;
    }
    float* px = pic + i * 4;
    for (int c = 0; c < 3; c++) px[c] += g[c] * s;
    px[3] = std::min(1.0f, std::max(px[3], lumaOf(g) * s));
  });
}

void dropShadow(float* pic, int w, int h, const engine::Effect& e, double k) {
  if (w <= 0 || h <= 0) return;
  const double size = e.size > 0 ? e.size : 0.04;
  const double theta = radians(e.angle == 0 ? 90 : e.angle);
  const bool coloured = !e.color.empty() && e.color != "none";
  const auto tone = coloured ? text::RGBOf(e.color, {0, 0, 0, 255}) : std::array<float, 3>{};
  const size_t n = size_t(w) * size_t(h);
  std::vector<float> shade(n);
  eachPixel(w, h, [&](size_t i) { shade[i] = pic[i * 4 + 3]; });
  text::BlurPlane(shade.data(), w, h, h * size);
  const double reach = size * 0.6 * h;
  // Clamped first so a far offset stays within int; beyond the picture it
  // moves no shadow in either way.
  const int dx = int(std::round(std::clamp(std::cos(theta) * reach, -double(w), double(w))));
  const int dy = int(std::round(std::clamp(std::sin(theta) * reach, -double(h), double(h))));
  const float kf = float(k);
  text::Parallel(h, [&](int lo, int hi) {
    for (int y = lo; y < hi; y++) {
      const int sy = y - dy;
      if (sy < 0 || sy >= h) continue;
      for (int x = std::max(0, dx); x < std::min(w, w + dx); x++) {
        const float s = shade[size_t(sy) * w + (x - dx)] * kf;
        if (s <= 0) continue;
        float* px = pic + (size_t(y) * w + x) * 4;
        const float under = (1 - px[3]) * s;
        for (int c = 0; c < 3; c++) px[c] += tone[c] * under;
        px[3] += under;
      }
    }
  });
}

text::Pic brightOf(const float* pic, int w, int h, float level, float soft) {
  text::Pic out = text::NewPic(w, h);
  eachPixel(out.W, out.H, [&](size_t i) {
    const float* px = pic + i * 4;
    if (!(px[3] > 0)) return;
    const float m = std::clamp((lumaOf(px) / px[3] - level) / soft, 0.0f, 1.0f);
    for (int c = 0; c < 4; c++) out.P[i * 4 + c] = px[c] * m;
  });
  return out;
}

void addLight(const text::Pic& light, const text::Pic& bright, float* pic, float how,
              std::array<float, 3> colour, float strength) {
  eachPixel(light.W, light.H, [&](size_t i) {
    float v[3];
    for (int c = 0; c < 3; c++) v[c] = std::max(0.0f, light.P[i * 4 + c] - bright.P[i * 4 + c]);
    const float y = lumaOf(v);
    if (y <= 0) return;
    float* px = pic + i * 4;
    float add = 0;
    for (int c = 0; c < 3; c++) {
      const float e = std::min(1.0f, ((1 - how) * v[c] + colour[c] * y * how * 1.5f) * strength);
      px[c] = px[c] + e - px[c] * e;
      add = std::max(add, e);
    }
    px[3] = std::min(1.0f, std::max(px[3], add));
  });
}

void halation(float* pic, int w, int h, const engine::Effect& e, double k) {
  if (w <= 0 || h <= 0) return;
  const text::Pic bright = brightOf(pic, w, h, 0.7f, 0.25f);
  if (std::all_of(bright.P.begin(), bright.P.end(), [](float v) { return v == 0; })) return;
  text::Pic light = bright;
  BlurPic(light.P.data(), w, h, h * (e.size > 0 ? e.size : 0.012));
  addLight(light, bright, pic, 0.85f, text::RGBOf(e.color, {255, 84, 36, 255}), float(1.6 * k));
}

void flare(float* pic, int w, int h, const engine::Effect& e, double k) {
  if (w <= 0 || h <= 0) return;
  const text::Pic bright = brightOf(pic, w, h, 0.8f, 0.15f);
  const bool upright = std::abs(std::sin(radians(e.angle))) > 0.7;
  // A streak line runs along the streaks; the cross lines at right angles
  // to them are where the bright runs are measured. index(cross, place) is
  // the pixel at `place` along cross line `cross`, which is also the pixel
  // at `cross` along streak line `place`.
  const int lines = upright ? w : h, length = upright ? h : w;
  const int crossLines = upright ? h : w, crossLength = upright ? w : h;
  auto index = [&](int cross, int place) {
    return upright ? size_t(cross) * w + place : size_t(place) * w + cross;
  };
  text::Pic light = text::NewPic(w, h);
  std::vector<char> seeded(size_t(lines), 0);
  // Only the middle seventh of each run seeds a streak, so streaks stay thin.
  auto seed = [&](int cross, int from, int to) {
    const int mid = (from + to) / 2, half = std::max(1, (to - from) / 14);
    for (int t = std::max(from, mid - half); t < std::min(mid + half + 1, to); t++) {
      const size_t i = index(cross, t);
      std::copy_n(&bright.P[i * 4], 4, &light.P[i * 4]);
      seeded[t] = 1;
    }
  };
  // Walks the pixels in memory order, one open run per cross line.
  std::vector<int> runFrom(size_t(crossLines), -1);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const int cross = upright ? y : x, place = upright ? x : y;
      const bool on = bright.P[(size_t(y) * w + x) * 4 + 3] > 0.05f;
      if (on && runFrom[cross] < 0) runFrom[cross] = place;
      if (!on && runFrom[cross] >= 0) {
        seed(cross, runFrom[cross], place);
        runFrom[cross] = -1;
      }
    }
  for (int cross = 0; cross < crossLines; cross++)
    if (runFrom[cross] >= 0) seed(cross, runFrom[cross], crossLength);

  std::vector<int> streaks;
  for (int t = 0; t < lines; t++)
    if (seeded[t]) streaks.push_back(t);
  if (streaks.empty()) return;
  // Capped where int still holds the window; a streak that long spans any
  // picture.
  const int r = std::max(1, int(std::min((e.size > 0 ? e.size : 0.25) * length / 3, 1e8)));
  // A line without a seed stays dark, so only seeded lines are blurred.
  // The light's alpha is not blurred: addLight reads only its colours.
  text::Parallel(int(streaks.size()), [&](int lo, int hi) {
    std::vector<float> line(size_t(length) * 3), tmp(length);
    for (int s = lo; s < hi; s++) {
      const int t = streaks[s];
      for (int p = 0; p < length; p++)
        for (int c = 0; c < 3; c++) line[size_t(c) * length + p] = light.P[index(p, t) * 4 + c];
      for (int c = 0; c < 3; c++)
        for (int pass = 0; pass < 3; pass++)
          boxLine(line.data() + size_t(c) * length, length, r, tmp.data());
      for (int p = 0; p < length; p++)
        for (int c = 0; c < 3; c++) light.P[index(p, t) * 4 + c] = line[size_t(c) * length + p];
    }
  });
  addLight(light, bright, pic, 0.9f, text::RGBOf(e.color, {140, 184, 255, 255}),
           float(std::min(9.0, 0.045 * r) * k));
}

}  // namespace tulvo::render
