#include "internal/server/picture/placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <type_traits>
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

// Each byte's value over 255, as render::Premult divides it.
struct Units {
  float v[256];
  constexpr Units() : v{} {
    for (int i = 0; i < 256; ++i) v[i] = float(i) / 255.0f;
  }
};
constexpr Units kUnits;

// Where a placement reads its texels: row(y) is the start of picture row
// y, at(row, x) the premultiplied texel x of it.
struct FloatTex {
  const float* P;
  int W, H;
  const float* row(int y) const { return P + std::size_t(y) * std::size_t(W) * 4; }
  static Px at(const float* row, int x) { return load(row + std::size_t(x) * 4); }
};

// Bytes with straight alpha, each texel premultiplied as the float picture
// converted from them holds it: a colour's unit times alpha's, and alpha.
struct ByteTex {
  const uint8_t* B;
  int W, H;
  const uint8_t* row(int y) const { return B + std::size_t(y) * std::size_t(W) * 4; }
  static Px at(const uint8_t* row, int x) {
    const uint8_t* s = row + std::size_t(x) * 4;
    const float a = kUnits.v[s[3]];
    return Px{kUnits.v[s[0]], kUnits.v[s[1]], kUnits.v[s[2]], 1.0f} * a;
  }
};

// Calls fn with the texel source of pic.
template <class Fn>
void withTex(const Texels& pic, const Fn& fn) {
  if (pic.pic)
    fn(FloatTex{pic.pic->P.data(), pic.W, pic.H});
  else
    fn(ByteTex{pic.rgba.data(), pic.W, pic.H});
}

// text::Bilinear of a texel source: the same taps, weights and sums.
template <class Tex>
bool bilinear(const Tex& tex, double u, double v, std::array<float, 4>& out) {
  return text::BilinearOf(
      tex.W, tex.H, [&](int x, int y) { return Tex::at(tex.row(y), x); }, u, v, out);
}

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
  int y0 = 0;  // the frame row canvas starts at
  float* at(int y, int x) const { return canvas + (std::size_t(y - y0) * W + std::size_t(x)) * 3; }
  // A pixel of no coverage leaves the canvas as it is.
  void none(int y, int x0, int x1) const {
    if (fresh) std::fill(at(y, x0), at(y, x1), 0.0f);
  }
  // Inlined into the placement's loop over a row: a call a pixel would
  // spill every vector register the loop holds.
  [[gnu::always_inline]] void put(int y, int x, Px sum) const {
    const float keep = 1 - sum[3];
    if (mode == 0)
      MixNormalPixel(at(y, x), Px{} * keep + sum, strength, fresh);
    else
      blend(at(y, x), Px{} * keep + sum);
  }
  [[gnu::noinline]] void blend(float* d, Px l) const { MixBlendPixel(d, l, strength, mode, fresh); }
};

// One flat, unturned placement: a pixel's picture coordinates are its
// column's u and its row's v, so each is worked out once per column or row,
// with the same arithmetic as the general path, which this draws the same
// as to the bit. A tap the general path skips adds 0 here, which leaves a
// sum that starts at +0 as it is.
template <class Tex>
class Flat {
 public:
  Flat(const Tex& tex, int W, const Box& b, const Xform& p, double radius, const Window& crop,
       const GradeProg* grade, bool tile)
      : tex_(tex),
        W_(W),
        b_(b),
        p_(p),
        radius_(radius),
        crop_(crop),
        grade_(grade),
        tile_(tile),
        plain_(!(radius > 0)) {
    cols_.resize(std::size_t(std::max(b.x1 - b.x0, 0)));
    for (int x = b.x0; x < b.x1; ++x)
      cols_[std::size_t(x - b.x0)] = colTaps(x, p, crop, tex.W, tile);
    if (plain_) runs_ = runsOf(cols_, b.x0);
  }

  // Rows [lo, hi) of the frame to out. all: every pixel of them goes to
  // out, those outside the box as taking nothing.
  template <class Out>
  void rows(const Out& out, int lo, int hi, bool all) const {
    const Box& b = b_;
    for (int y = lo; y < hi; ++y) {
      const Taps r =
          y >= b.y0 && y < b.y1 && !b.Empty() ? rowTaps(y, p_, crop_, tex_.H, tile_) : Taps{};
      if (!r.on) {
        if (all) out.none(y, 0, W_);
        continue;
      }
      if (all) {
        out.none(y, 0, b.x0);
        out.none(y, b.x1, W_);
      }
      const auto* row0 = tex_.row(r.near);
      const auto* row1 = tex_.row(r.far);
      // A row of whole pixels without corners is read straight in its runs:
      // the sample is +0 plus the pixel, as the weighted sum gives.
      const int rowFrom = plain_ ? only(r) : -1;
      if (rowFrom >= 0) {
        const auto* from = tex_.row(rowFrom);
        for (const Run& run : runs_)
          for (int x = run.x0; x < run.x1; ++x) {
            Px sum = Px{} + Tex::at(from, run.from + x - run.x0);
            if (!(sum[3] > 0)) {
              out.none(y, x, x + 1);
              continue;
            }
            if (grade_) graded(sum);
            out.put(y, x, sum);
          }
      }
      for (int x = b.x0; x < b.x1; ++x) {
        const Taps& c = cols_[std::size_t(x - b.x0)];
        if (rowFrom >= 0 && only(c) >= 0) continue;
        if (!c.on) {
          out.none(y, x, x + 1);
          continue;
        }
        const float weights[4] = {c.g * r.g, c.f * r.g, c.g * r.f, c.f * r.f};
        const bool used[4] = {
            c.nearOn && r.nearOn && weights[0] != 0, c.farOn && r.nearOn && weights[1] != 0,
            c.nearOn && r.farOn && weights[2] != 0, c.farOn && r.farOn && weights[3] != 0};
        const decltype(row0) rows[4] = {row0, row0, row1, row1};
        const int at[4] = {c.near, c.far, c.near, c.far};
        // The four channels at once, each summed in the same order.
        Px s{};
        for (int t = 0; t < 4; ++t)
          if (used[t]) s += weights[t] * Tex::at(rows[t], at[t]);
        if (radius_ > 0) {
          const auto [c0, c1, c2, c3] = crop_;
          const auto k =
              static_cast<float>(render::Corner(c.t, r.t, p_.W, p_.H, radius_, c0, c1, c2, c3));
          if (k < 1) s *= k;
        }
        Px sum = Px{} + s;
        if (!(sum[3] > 0)) {
          out.none(y, x, x + 1);
          continue;
        }
        if (grade_) graded(sum);
        out.put(y, x, sum);
      }
    }
  }

 private:
  // The grade of a sample with coverage, on its straight colour.
  [[gnu::always_inline]] void graded(Px& sum) const {
    const float a = sum[3];
    // Divided and multiplied by 1, an opaque pixel's colour is as it is.
    if (a == 1) {
      const auto g = grade_->Apply(sum[0], sum[1], sum[2]);
      for (int ch = 0; ch < 3; ++ch) sum[ch] = g[ch];
    } else {
      const auto g = grade_->Apply(sum[0] / a, sum[1] / a, sum[2] / a);
      for (int ch = 0; ch < 3; ++ch) sum[ch] = g[ch] * a;
    }
  }

  Tex tex_;
  int W_;
  Box b_;
  Xform p_;
  double radius_;
  Window crop_;
  const GradeProg* grade_;
  bool tile_, plain_;  // plain_: no corners, so whole pixels are read in runs
  std::vector<Taps> cols_;
  std::vector<Run> runs_;
};

// Draws one flat placement to out, its rows spread over the workers; all:
// every row of the W × H frame, else the box's.
template <class Out>
void placeFlat(const Out& out, int W, int H, const Box& b, const Texels& pic, const Xform& p,
               double radius, const Window& crop, const GradeProg* grade, bool tile, bool all) {
  withTex(pic, [&](const auto& tex) {
    const Flat flat(tex, W, b, p, radius, crop, grade, tile);
    const int y0 = all ? 0 : b.y0, y1 = all ? H : b.y1;
    text::Parallel(y1 - y0, [&](int lo, int hi) { flat.rows(out, y0 + lo, y0 + hi, all); });
  });
}

// The general path: any placements, turned, tilted or several.
template <class Tex>
void placeAny(float* dst, int W, const Box& b, const Tex& tex, std::span<const Xform> xs,
              double radius, const Window& crop, const GradeProg* grade, bool tile) {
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
          if (!bilinear(tex, tex.W * u - 0.5, tex.H * v - 0.5, s)) continue;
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

// Rows of one layer of a banded frame, mixed onto the canvas out draws on.
struct BandRows {
  virtual ~BandRows() = default;
  virtual void operator()(const ToCanvas& out, int lo, int hi) const = 0;
};

template <class Tex>
struct FlatRows final : BandRows {
  explicit FlatRows(Flat<Tex> f) : flat(std::move(f)) {}
  void operator()(const ToCanvas& out, int lo, int hi) const override {
    flat.rows(out, lo, hi, true);
  }
  Flat<Tex> flat;
};

// Rows of a band: a band's canvas rows and the picture rows under them
// stay in a core's cache while every layer is mixed onto them.
constexpr int kBandRows = 8;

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

void Place(float* dst, int W, int H, const Texels& pic, std::span<const Xform> xs, double radius,
           const Window& crop, const GradeProg* grade, bool tile) {
  const Box b = reach(xs, W, H, tile);
  if (b.Empty()) return;
  if (flatOne(xs))
    return placeFlat(ToBuf{dst, W, false}, W, H, b, pic, xs[0], radius, crop, grade, tile, false);
  withTex(pic, [&](const auto& tex) { placeAny(dst, W, b, tex, xs, radius, crop, grade, tile); });
}

void PlaceFresh(float* dst, int W, int H, const Texels& pic, std::span<const Xform> xs,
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

bool PlaceMixed(std::span<float> canvas, int W, int H, const Texels& pic, std::span<const Xform> xs,
                double radius, const Window& crop, const GradeProg* grade, bool tile, int mode,
                float strength, bool fresh) {
  if (!flatOne(xs) || W <= 0 || H <= 0) return false;
  const Box b = reach(xs, W, H, tile);
  // Over a canvas that holds something, a pixel outside the box is left as
  // it is, so only the box's rows are shared out: a small layer keeps every
  // worker busy rather than those whose rows it covers.
  if (!fresh && b.Empty()) return true;
  placeFlat(ToCanvas{canvas.data(), W, mode, strength, fresh}, W, H, b, pic, xs[0], radius, crop,
            grade, tile, fresh);
  return true;
}

namespace {

// Draws the layers band by band: on a band's rows of canvas, or with
// packer into a canvas of the band's rows alone packed into its rows of
// out.
bool banded(std::span<float> canvas, std::span<uint8_t> out, const RowPacker* packer, int W, int H,
            std::span<const Banded> layers) {
  if (layers.empty() || W <= 0 || H <= 0) return false;
  for (const Banded& l : layers)
    if (!flatOne(l.xs)) return false;
  std::vector<std::unique_ptr<BandRows>> each;
  for (const Banded& l : layers)
    withTex(l.pic, [&](const auto& tex) {
      Flat flat(tex, W, reach(l.xs, W, H, l.tile), l.xs[0], l.radius, l.crop, l.grade, l.tile);
      each.push_back(std::make_unique<FlatRows<std::decay_t<decltype(tex)>>>(std::move(flat)));
    });
  const std::size_t row = std::size_t(W) * 3;
  // Each worker takes the next band once it is free, rather than a fixed
  // share of the rows: a worker the system holds up (behind a decoder, or
  // the reader of a viewer's frames) leaves its bands to the others
  // instead of holding the frame back.
  text::Claiming((H + kBandRows - 1) / kBandRows, [&](const std::function<int()>& next) {
    std::vector<float> own(packer ? row * kBandRows : 0);
    for (int band; (band = next()) >= 0;) {
      const int y = band * kBandRows, end = std::min(H, y + kBandRows);
      float* rows = packer ? own.data() : canvas.data();
      const int y0 = packer ? y : 0;
      for (std::size_t i = 0; i < each.size(); ++i)
        (*each[i])(ToCanvas{rows, W, layers[i].mode, layers[i].strength, i == 0, y0}, y, end);
      if (packer) {
        const std::size_t n = std::size_t(end - y) * std::size_t(W);
        packer->pack({rows, n * 3},
                     out.subspan(std::size_t(y) * std::size_t(W) * std::size_t(packer->bytes),
                                 n * std::size_t(packer->bytes)));
      }
    }
  });
  return true;
}

}  // namespace

bool PlaceBands(std::span<float> canvas, int W, int H, std::span<const Banded> layers) {
  return banded(canvas, {}, nullptr, W, H, layers);
}

bool PackBands(std::span<uint8_t> out, const RowPacker& packer, int W, int H,
               std::span<const Banded> layers) {
  if (!packer.pack || packer.bytes <= 0 || W <= 0 || H <= 0 ||
      out.size() / std::size_t(packer.bytes) / std::size_t(W) < std::size_t(H))
    return false;
  return banded({}, out, &packer, W, H, layers);
}

}  // namespace tulvo::picture
