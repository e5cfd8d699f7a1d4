#include "internal/server/picture/placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "internal/engine/eval/transform.h"
#include "internal/render/placing.h"
#include "internal/server/picture/mix_pixel.h"
#include "internal/text/bilinear.h"
#include "internal/text/parallel.h"

namespace tulvo::picture {

namespace {

bool finite(const Xform& x) {
  for (double v : {x.W, x.H, x.Cx, x.Cy, x.Rot})
    if (!std::isfinite(v)) return false;
  for (const auto& m : {x.Fwd, x.Inv})
    if (m && !std::all_of(m->begin(), m->end(), [](double v) { return std::isfinite(v); }))
      return false;
  return true;
}

// The first pixel of a box edge, held to 0..lim before it becomes an integer.
int lowEdge(double v, int lim) {
  const double f = std::floor(v);
  if (!(f > 0)) return 0;
  return f >= lim ? lim : static_cast<int>(f);
}

// One past the last pixel, with a pixel to spare for the bilinear taps.
int highEdge(double v, int lim) {
  const double c = std::ceil(v) + 1;
  if (!(c < lim)) return lim;
  return c <= 0 ? 0 : static_cast<int>(c);
}

// Where the bilinear taps of one picture coordinate fall along an axis of
// n pixels: on is false when the coordinate is outside the crop or off the
// picture, so the pixel takes nothing. A tap off the picture takes nothing
// either; its index is held on the picture so it can still be read.
struct Taps {
  double t = 0;  // the coordinate, after mirroring
  int near = 0, far = 0;
  float f = 0, g = 1;  // the far tap's weight and the near one's (1 − f)
  bool on = false, nearOn = false, farOn = false;
};

Taps tapsOf(double t, double lo, double hi, int n, bool tile) {
  Taps a;
  if (tile) t = render::Mirror(t, lo, hi);
  a.t = t;
  // Written so that a coordinate that is not a number is off too.
  if (!(t >= lo && t <= hi)) return a;
  const double s = n * t - 0.5;
  if (!(s >= -1 && s <= n)) return a;
  a.on = true;
  const int i0 = int(std::floor(s));
  a.f = float(s - i0);
  a.g = 1 - a.f;
  a.nearOn = i0 >= 0 && i0 < n;
  a.farOn = i0 + 1 < n;
  a.near = std::clamp(i0, 0, n - 1);
  a.far = std::clamp(i0 + 1, 0, n - 1);
  return a;
}

// The taps of frame column x and row y under a flat, unturned placement.
Taps colTaps(int x, const Xform& p, const Window& crop, int n, bool tile) {
  return tapsOf((x + 0.5 - p.Cx) / p.W + 0.5, crop.c0, crop.c2, n, tile);
}
Taps rowTaps(int y, const Xform& p, const Window& crop, int n, bool tile) {
  return tapsOf((y + 0.5 - p.Cy) / p.H + 0.5, crop.c1, crop.c3, n, tile);
}

bool flatOne(std::span<const Xform> xs) { return xs.size() == 1 && !xs[0].Inv && xs[0].Rot == 0; }

void store(float* p, Px v) { std::memcpy(p, &v, sizeof v); }

// The one pixel a tap reads whole, or -1: the other tap's weight is 0, so
// the sample is that pixel times 1, which is the pixel as it is.
int only(const Taps& a) {
  if (!a.on) return -1;
  if (a.f == 0) return a.nearOn ? a.near : -1;
  if (a.g == 0) return a.farOn ? a.far : -1;
  return -1;
}

// Whether a tap reads pixel i all but whole: the other tap's weight is at
// most a sliver that rounding leaves, which moves an opaque sum of colours
// in 0..1 by far less than half of a byte's step.
bool nearlyOnly(const Taps& a, int i) {
  constexpr float kWhole = 1 - 1e-6f;
  if (!a.on) return false;
  return (a.nearOn && a.near == i && a.g >= kWhole) || (a.farOn && a.far == i && a.f >= kWhole);
}

// A run of frame columns [x0, x1) whose taps read whole pixels side by side
// from picture column from on.
struct Run {
  int x0 = 0, x1 = 0, from = 0;
};

// The runs of cols, the taps of the box's columns from x0 on.
std::vector<Run> runsOf(const std::vector<Taps>& cols, int x0) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const int from = only(cols[i]);
    if (from < 0) continue;
    const int x = x0 + int(i);
    if (!runs.empty() && runs.back().x1 == x && runs.back().from + (x - runs.back().x0) == from)
      ++runs.back().x1;
    else
      runs.push_back({x, x + 1, from});
  }
  return runs;
}

// Where placeFlat's pixels go: none(y, x0, x1) for pixels [x0, x1) of row y
// that take nothing, put(y, x, sum) for one whose sample has coverage.

// Into the layer buffer dst, over what it holds or, fresh, as if cleared.
struct ToBuf {
  float* dst;
  int W;
  bool fresh;
  float* at(int y, int x) const { return dst + (std::size_t(y) * W + std::size_t(x)) * 4; }
  void none(int y, int x0, int x1) const {
    if (fresh) std::fill(at(y, x0), at(y, x1), 0.0f);
  }
  void put(int y, int x, Px sum) const {
    float* d = at(y, x);
    const float keep = 1 - sum[3];
    store(d, (fresh ? Px{} : load(d)) * keep + sum);
  }
};

// What a fresh layer buffer would hold, mixed at once in blend mode `mode`
// onto a canvas without coverage (fresh: as if cleared).
struct ToCanvas {
  float* canvas;
  int W;
  int mode;
  float strength;
  bool fresh;
  float* at(int y, int x) const { return canvas + (std::size_t(y) * W + std::size_t(x)) * 3; }
  // A pixel of no coverage leaves the canvas as it is.
  void none(int y, int x0, int x1) const {
    if (fresh) std::fill(at(y, x0), at(y, x1), 0.0f);
  }
  void put(int y, int x, Px sum) const {
    const float keep = 1 - sum[3];
    if (mode == 0)
      MixNormalPixel(at(y, x), Px{} * keep + sum, strength, fresh);
    else
      MixBlendPixel(at(y, x), Px{} * keep + sum, strength, mode, fresh);
  }
};

// One flat, unturned placement: a pixel's picture coordinates are its
// column's u and its row's v, so each is worked out once per column or row,
// with the same arithmetic as the general path, which this draws the same
// as to the bit. A tap the general path skips adds 0 here, which leaves a
// sum that starts at +0 as it is. all: every pixel of the W × H frame goes
// to out, those outside the box as taking nothing.
template <class Out>
void placeFlat(const Out& out, int W, int H, const Box& b, const text::Pic& pic, const Xform& p,
               double radius, const Window& crop, const GradeProg* grade, bool tile, bool all) {
  const auto [c0, c1, c2, c3] = crop;
  std::vector<Taps> cols(std::size_t(std::max(b.x1 - b.x0, 0)));
  for (int x = b.x0; x < b.x1; ++x) cols[std::size_t(x - b.x0)] = colTaps(x, p, crop, pic.W, tile);
  const std::size_t stride = std::size_t(pic.W) * 4;
  const int y0 = all ? 0 : b.y0, y1 = all ? H : b.y1;
  const bool plain = !(radius > 0) && !grade;
  const std::vector<Run> runs = plain ? runsOf(cols, b.x0) : std::vector<Run>{};
  text::Parallel(y1 - y0, [&](int lo, int hi) {
    for (int y = y0 + lo; y < y0 + hi; ++y) {
      const Taps r =
          y >= b.y0 && y < b.y1 && !b.Empty() ? rowTaps(y, p, crop, pic.H, tile) : Taps{};
      if (!r.on) {
        if (all) out.none(y, 0, W);
        continue;
      }
      if (all) {
        out.none(y, 0, b.x0);
        out.none(y, b.x1, W);
      }
      const float* row0 = &pic.P[std::size_t(r.near) * stride];
      const float* row1 = &pic.P[std::size_t(r.far) * stride];
      // A row of whole pixels without corners or grade is read straight in
      // its runs: the sample is +0 plus the pixel, as the weighted sum gives.
      const int rowFrom = plain ? only(r) : -1;
      if (rowFrom >= 0) {
        const float* from = &pic.P[std::size_t(rowFrom) * stride];
        for (const Run& run : runs)
          for (int x = run.x0; x < run.x1; ++x) {
            const Px sum = Px{} + load(from + std::size_t(run.from + x - run.x0) * 4);
            if (sum[3] > 0)
              out.put(y, x, sum);
            else
              out.none(y, x, x + 1);
          }
      }
      for (int x = b.x0; x < b.x1; ++x) {
        const Taps& c = cols[std::size_t(x - b.x0)];
        if (rowFrom >= 0 && only(c) >= 0) continue;
        if (!c.on) {
          out.none(y, x, x + 1);
          continue;
        }
        const float weights[4] = {c.g * r.g, c.f * r.g, c.g * r.f, c.f * r.f};
        const bool used[4] = {
            c.nearOn && r.nearOn && weights[0] != 0, c.farOn && r.nearOn && weights[1] != 0,
            c.nearOn && r.farOn && weights[2] != 0, c.farOn && r.farOn && weights[3] != 0};
        const float* taps[4] = {row0 + std::size_t(c.near) * 4, row0 + std::size_t(c.far) * 4,
                                row1 + std::size_t(c.near) * 4, row1 + std::size_t(c.far) * 4};
        // The four channels at once, each summed in the same order.
        Px s{};
        for (int t = 0; t < 4; ++t)
          if (used[t]) s += weights[t] * load(taps[t]);
        if (radius > 0) {
          const auto k =
              static_cast<float>(render::Corner(c.t, r.t, p.W, p.H, radius, c0, c1, c2, c3));
          if (k < 1) s *= k;
        }
        Px sum = Px{} + s;
        if (!(sum[3] > 0)) {
          out.none(y, x, x + 1);
          continue;
        }
        if (grade) {
          const float a = sum[3];
          const auto g = grade->Apply(sum[0] / a, sum[1] / a, sum[2] / a);
          for (int ch = 0; ch < 3; ++ch) sum[ch] = g[ch] * a;
        }
        out.put(y, x, sum);
      }
    }
  });
}

}  // namespace

Xform XfOf(const engine::Transform& t, double W, double H, double fw, double fh) {
  Xform x;
  x.W = t.Scale * fw;
  x.H = t.Scale * fh;
  x.Cx = t.X * W + W / 2;
  x.Cy = t.Y * H + H / 2;
  x.Rot = t.Rot;
  if (!engine::Flat(t)) {
    x.Fwd = engine::Homography(engine::Corners(t, fw, fh, W, H));
    x.Inv = engine::Inverse3(*x.Fwd);
  }
  return x;
}

Box reach(std::span<const Xform> xs, int W, int H, bool tile) {
  if (xs.empty() || W <= 0 || H <= 0) return {};
  // Grown from the placements alone, so one wholly left of or above the
  // frame gives an empty box too.
  constexpr double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  auto grow = [&](double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  };
  for (const Xform& x : xs) {
    if (!finite(x)) return {};
    if (x.Fwd) {
      for (auto [u, v] : {std::array{0., 0.}, {1., 0.}, {1., 1.}, {0., 1.}}) {
        const auto [fx, fy] = x.ToFrame(u, v);
        if (!std::isfinite(fx) || !std::isfinite(fy)) return {};
        grow(fx, fy);
      }
    } else if (x.Rot != 0) {
      // Holds the turned picture at any angle.
      const double r = std::hypot(x.W, x.H) / 2;
      grow(x.Cx - r, x.Cy - r);
      grow(x.Cx + r, x.Cy + r);
    } else {
      grow(x.Cx - x.W / 2, x.Cy - x.H / 2);
      grow(x.Cx + x.W / 2, x.Cy + x.H / 2);
    }
  }
  if (tile) return {0, 0, W, H};
  return {lowEdge(x0, W), lowEdge(y0, H), highEdge(x1, W), highEdge(y1, H)};
}

void Place(float* dst, int W, int H, const text::Pic& pic, std::span<const Xform> xs, double radius,
           const Window& crop, const GradeProg* grade, bool tile) {
  const Box b = reach(xs, W, H, tile);
  if (b.Empty()) return;
  if (flatOne(xs))
    return placeFlat(ToBuf{dst, W, false}, W, H, b, pic, xs[0], radius, crop, grade, tile, false);

  struct Turn {
    double sin = 0, cos = 1;
  };
  std::vector<Turn> turns(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double r = -xs[i].Rot * std::numbers::pi / 180;
    turns[i] = {std::sin(r), std::cos(r)};
  }
  const auto [c0, c1, c2, c3] = crop;
  const float share = 1.0f / static_cast<float>(xs.size());

  text::Parallel(b.y1 - b.y0, [&](int lo, int hi) {
    std::array<float, 4> s{};
    for (int y = b.y0 + lo; y < b.y0 + hi; ++y) {
      for (int x = b.x0; x < b.x1; ++x) {
        std::array<float, 4> sum{};
        const double gx = x + 0.5, gy = y + 0.5;
        for (std::size_t i = 0; i < xs.size(); ++i) {
          const Xform& p = xs[i];
          double u, v;
          if (p.Inv) {
            const core::Mat3& m = *p.Inv;
            const double h = m[6] * gx + m[7] * gy + m[8];
            if (!(h > 0)) continue;  // behind the viewer
            u = (m[0] * gx + m[1] * gy + m[2]) / h;
            v = (m[3] * gx + m[4] * gy + m[5]) / h;
          } else {
            const double dx = gx - p.Cx, dy = gy - p.Cy;
            u = (dx * turns[i].cos - dy * turns[i].sin) / p.W + 0.5;
            v = (dx * turns[i].sin + dy * turns[i].cos) / p.H + 0.5;
          }
          if (tile) {
            u = render::Mirror(u, c0, c2);
            v = render::Mirror(v, c1, c3);
          }
          // Written so that a coordinate that is not a number is skipped too.
          if (!(u >= c0 && v >= c1 && u <= c2 && v <= c3)) continue;
          if (!text::Bilinear(pic, pic.W * u - 0.5, pic.H * v - 0.5, s)) continue;
          if (radius > 0) {
            const auto k =
                static_cast<float>(render::Corner(u, v, p.W, p.H, radius, c0, c1, c2, c3));
            if (k < 1)
              for (float& ch : s) ch *= k;
          }
          for (int ch = 0; ch < 4; ++ch) sum[ch] += s[ch];
        }
        if (!(sum[3] > 0)) continue;
        for (float& ch : sum) ch *= share;
        if (grade) {
          const float a = sum[3];
          const auto g = grade->Apply(sum[0] / a, sum[1] / a, sum[2] / a);
          for (int ch = 0; ch < 3; ++ch) sum[ch] = g[ch] * a;
        }
        float* d = dst + (static_cast<std::size_t>(y) * W + x) * 4;
        const float keep = 1 - sum[3];
        for (int ch = 0; ch < 4; ++ch) d[ch] = d[ch] * keep + sum[ch];
      }
    }
  });
}

void PlaceFresh(float* dst, int W, int H, const text::Pic& pic, std::span<const Xform> xs,
                double radius, const Window& crop, const GradeProg* grade, bool tile) {
  const Box b = reach(xs, W, H, tile);
  if (!b.Empty() && flatOne(xs))
    return placeFlat(ToBuf{dst, W, true}, W, H, b, pic, xs[0], radius, crop, grade, tile, true);
  text::Clear({dst, std::size_t(std::max(W, 0)) * std::size_t(std::max(H, 0)) * 4});
  Place(dst, W, H, pic, xs, radius, crop, grade, tile);
}

bool PixelForPixel(std::span<const Xform> xs, int W, int H, int pw, int ph, const Window& crop,
                   bool tile) {
  if (!flatOne(xs) || tile || W <= 0 || H <= 0 || pw != W || ph != H) return false;
  const Box b = reach(xs, W, H, tile);
  if (b.x0 != 0 || b.y0 != 0 || b.x1 != W || b.y1 != H) return false;
  for (int x = 0; x < W; ++x)
    if (!nearlyOnly(colTaps(x, xs[0], crop, pw, tile), x)) return false;
  for (int y = 0; y < H; ++y)
    if (!nearlyOnly(rowTaps(y, xs[0], crop, ph, tile), y)) return false;
  return true;
}

bool PlaceMixed(std::span<float> canvas, int W, int H, const text::Pic& pic,
                std::span<const Xform> xs, double radius, const Window& crop,
                const GradeProg* grade, bool tile, int mode, float strength, bool fresh) {
  if (!flatOne(xs) || W <= 0 || H <= 0) return false;
  const Box b = reach(xs, W, H, tile);
  placeFlat(ToCanvas{canvas.data(), W, mode, strength, fresh}, W, H, b, pic, xs[0], radius, crop,
            grade, tile, true);
  return true;
}

}  // namespace tulvo::picture
