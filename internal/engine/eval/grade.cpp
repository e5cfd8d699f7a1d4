/*
 * Works out what a clip's grade, crop and masks amount to at one frame. GradeAt, CropAt and
 * MaskValue read keys through one lookup that falls back on the stored field. A Grade feeds
 * Matrix, which folds the primaries into a single 3 by 4 matrix, and Wheels, which works on one
 * channel at a time. MaskPoly takes its values through a callback instead, so it needs no clip. No
 * state is shared between calls.
 */
#include "internal/engine/eval/grade.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "internal/engine/eval/keys.h"

namespace tulvo::engine {

namespace {

constexpr double kRad = std::numbers::pi / 180;

// Rec. 709 luma weights; 1 - 0.7152 stays a computed double.
constexpr double kR = 0.2126, kG = 0.7152, kB = 0.0722;

double keyed(const Clip& c, const std::string& name, double f, double base) {
  auto it = c.anim.find(name);
  return it == c.anim.end() ? base : Value(it->second, f, base);
}

constexpr ColorMatrix identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}; }

ColorMatrix diagonal(double r, double g, double b) {
  return {{{r, 0, 0, 0}, {0, g, 0, 0}, {0, 0, b, 0}}};
}

// Stage a applied after m.
ColorMatrix after(const ColorMatrix& a, const ColorMatrix& m) {
  // Both count as 4 by 4 matrices with a last row of 0 0 0 1, so a scales m's offset and then adds
  // its own.
  ColorMatrix out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[i][k] * m[k][j];
      out[i][j] = sum;
    }
    out[i][3] += a[i][3];
  }
  return out;
}

// Turns the hues about the grey axis.
ColorMatrix hueTurn(double degrees) {
  // In each row the cosine factors sum to 0, as do the sine factors, and the constants sum to 1,
  // so greys pass unchanged at any angle and 0 degrees is the identity.
  const double c = std::cos(degrees * kRad), s = std::sin(degrees * kRad);
  return {{
      {kR + 0.7874 * c - kR * s, kG - kG * c - kG * s, kB - kB * c + 0.9278 * s, 0},
      {kR - kR * c + 0.143 * s, kG + (1 - kG) * c + 0.14 * s, kB - kB * c - 0.283 * s, 0},
      {kR - kR * c - 0.7874 * s, kG - kG * c + kG * s, kB + 0.9278 * c + kB * s, 0},
  }};
}

ColorMatrix saturate(double k) {
  // k = 0 leaves the luma weights in each row and k = 1 the identity, hence the + 1 in Matrix.
  return {{
      {kR + 0.7874 * k, kG - kG * k, kB - kB * k, 0},
      {kR - kR * k, kG + (1 - kG) * k, kB - kB * k, 0},
      {kR - kR * k, kG - kG * k, kB + 0.9278 * k, 0},
  }};
}

}  // namespace

ColorMatrix Matrix(const Grade* g) {
  ColorMatrix m = identity();
  if (!g) return m;
  const double e = std::exp2(g->exposure);
  m = after(diagonal(e, e, e), m);
  if (g->temp != 0 || g->tint != 0)
    m = after(diagonal(1 + 0.2 * g->temp, 1 - 0.2 * g->tint, 1 - 0.2 * g->temp), m);
  if (g->hue != 0) m = after(hueTurn(g->hue), m);
  if (g->saturation != 0) m = after(saturate(g->saturation + 1), m);
  if (g->contrast != 0) {
    // Pivots at 0.5.
    const double k = g->contrast + 1;
    ColorMatrix c = diagonal(k, k, k);
    // k * 0.5 + (1 - k) / 2 is 0.5 for any k; contrast 0.5 gives k = 1.5 and an offset of -0.25.
    for (auto& row : c) row[3] = (1 - k) / 2;
    m = after(c, m);
  }
  return m;
}

bool HasWheels(const Grade& g) {
  for (int ch = 0; ch < 3; ++ch)
    if (g.lift[ch] != 0 || g.gamma[ch] != 0 || g.gain[ch] != 0) return true;
  return false;
}

double Wheels(const Grade& g, int ch, double v) {
  const double l = g.lift[ch], gamma = g.gamma[ch], gain = g.gain[ch];
  // Lift moves black to l and, without gain, keeps 1 at 1: l = 0.1 and v = 0.5 give 0.55.
  const double y = l + (1 - l) * (gain + 1) * v;
  if (gamma == 0) return y;
  // A negative base with a fractional power would be NaN, and the floor of 0.05 holds the exponent
  // to 20 at most.
  return std::pow(std::max(y, 0.0), 1 / std::max(gamma + 1, 0.05));
}

double CurveAt(const std::vector<Point>& p, double x) {
  const std::size_t n = p.size();
  if (n == 0) return x;
  if (n == 1) return x + (p[0][1] - p[0][0]);
  // These two exits hold the ends level and also make sure the segment search below stops before
  // it runs past the last point.
  if (x <= p[0][0]) return p[0][1];
  if (x >= p[n - 1][0]) return p[n - 1][1];

  // Two points with the same in would otherwise divide by zero.
  auto width = [&](std::size_t i) { return std::max(p[i + 1][0] - p[i][0], 1e-9); };
  std::vector<double> d(n - 1), m(n);
  for (std::size_t i = 0; i + 1 < n; ++i) d[i] = (p[i + 1][1] - p[i][1]) / width(i);
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  // At a peak, at a dip or beside a level stretch the tangent is 0; elsewhere it is the mean of
  // the two slopes.
  for (std::size_t i = 1; i + 1 < n; ++i) m[i] = d[i - 1] * d[i] <= 0 ? 0 : (d[i - 1] + d[i]) / 2;
  // Fritsch–Carlson: tangents small enough that no segment overshoots.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (d[i] == 0) {
      m[i] = m[i + 1] = 0;
      continue;
    }
    // a and b are the tangents in units of the slope; outside a circle of radius 3 both are scaled
    // back onto it, keeping their ratio.
    const double a = m[i] / d[i], b = m[i + 1] / d[i];
    if (a * a + b * b > 9) {
      const double r = std::sqrt(a * a + b * b);
      m[i] = 3 * a / r * d[i];
      m[i + 1] = 3 * b / r * d[i];
    }
  }

  std::size_t i = 0;
  while (p[i + 1][0] < x) ++i;
  const double h = width(i), t = (x - p[i][0]) / h;
  const double t2 = t * t, t3 = t2 * t;
  // Cubic Hermite form: the tangents are per unit of in, so h converts them to t's range of 0 to
  // 1.
  return (2 * t3 - 3 * t2 + 1) * p[i][1] + (t3 - 2 * t2 + t) * h * m[i] +
         (-2 * t3 + 3 * t2) * p[i + 1][1] + (t3 - t2) * h * m[i + 1];
}

HueSpan HueRange(const Qualifier& q) {
  // fmod keeps the sign, so -30 gives -30/360 and needs a whole turn added to reach 330/360.
  double centre = std::fmod(q.hue, 360) / 360;
  if (centre < 0) centre += 1;
  return {.centre = centre, .width = std::clamp(q.hue_width, 0.0, 180.0) / 180};
}

double Strength(const Secondary& s) { return s.mix > 0 && s.mix <= 1 ? s.mix : 1; }

std::optional<Grade> GradeAt(const Clip& c, double f) {
  Grade g = c.grade ? *c.grade : Grade{};
  g.exposure = keyed(c, "exposure", f, g.exposure);
  g.contrast = keyed(c, "contrast", f, g.contrast);
  g.saturation = keyed(c, "saturation", f, g.saturation);
  g.temp = keyed(c, "temp", f, g.temp);
  g.tint = keyed(c, "tint", f, g.tint);
  g.hue = keyed(c, "hue", f, g.hue);
  if (g == Grade{}) return std::nullopt;
  return g;
}

Crop CropAt(const Clip& c, double f) {
  const Layer plain;  // crops nothing
  const Layer& l = c.layer ? *c.layer : plain;
  // crop_r and crop_b count inward from the far edges, so they are keyed as amounts first and
  // subtracted from 1 afterwards.
  return {
      .left = keyed(c, "crop_l", f, l.crop_l),
      .top = keyed(c, "crop_t", f, l.crop_t),
      .right = 1 - keyed(c, "crop_r", f, l.crop_r),
      .bottom = 1 - keyed(c, "crop_b", f, l.crop_b),
  };
}

double MaskValue(const Clip& c, int i, std::string_view name, double f, double base) {
  return keyed(c, "mask" + std::to_string(i) + "." + std::string(name), f, base);
}

std::vector<Point> MaskPoly(const Mask& m, const ValueReader& read, double ar) {
  // Only x, y, s and rot go through read; shape, w, h and points come from the mask itself.
  double x = read("x", m.x), y = read("y", m.y), s = read("s", m.s);
  const double rot = read("rot", m.rot) * kRad;
  if (s == 0) s = 1;

  std::vector<Point> rel;
  if (m.shape == "rect") {
    rel = {{-m.w / 2, -m.h / 2}, {m.w / 2, -m.h / 2}, {m.w / 2, m.h / 2}, {-m.w / 2, m.h / 2}};
  } else if (m.shape == "ellipse") {
    for (int k = 0; k < 64; ++k) {
      const double a = k * 2 * std::numbers::pi / 64;
      rel.push_back({std::cos(a) * m.w / 2, std::sin(a) * m.h / 2});
    }
  } else {
    // A poly's x and y move it from where its points put it.
    Point mean{0, 0};
    for (const Point& p : m.points) {
      mean[0] += p[0];
      mean[1] += p[1];
    }
    if (!m.points.empty()) {
      mean[0] /= static_cast<double>(m.points.size());
      mean[1] /= static_cast<double>(m.points.size());
    }
    for (const Point& p : m.points) rel.push_back({p[0] - mean[0], p[1] - mean[1]});
    x += mean[0];
    y += mean[1];
  }

  // Turned where the picture's width and height have equal units, so an
  // ellipse turns without shearing.
  const double cs = std::cos(rot), sn = std::sin(rot);
  for (Point& p : rel) {
    const auto [px, py] = p;
    // Multiplying by ar puts x in units of the height for the turn; only the new x is divided
    // back.
    p = {(px * s * ar * cs - py * s * sn) / ar + x, px * s * ar * sn + py * s * cs + y};
  }
  return rel;
}

}  // namespace tulvo::engine
