/*
 * Compiles each Step of a colour program into a StepFn that changes one RGB triple in place.
 * ChannelStep picks a builder by s.Op; the builder checks its parameters, works out slopes, breaks
 * and logarithms once, and leaves perChannel a small lambda to run on each colour. FixedStep picks
 * by s.Style, for maths that mixes the three channels. Wrong parameters and unknown names are
 * reported while building, since a finished StepFn has no way to return an error.
 */
#include "internal/colour/steps.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tulvo::colour {
namespace {

using Three = std::array<double, 3>;

errs::Error noStep(const std::string& key, const std::string& what) {
  return errs::Error(fmt::format("{}: no step {}", key, what));
}

// The kinds with one value per channel need all three.
errs::Result<Three> three(const std::string& key, const Step& s, const char* name,
                          const std::vector<double>& v) {
  if (v.size() != 3)
    return errs::Error(
        fmt::format("{}: step {} needs three values in {}, not {}", key, s.Op, name, v.size()));
  return Three{v[0], v[1], v[2]};
}

double signOf(double x) { return x < 0 ? -1 : 1; }

// Runs fn on each channel with that channel's index.
template <class Fn>
StepFn perChannel(Fn fn) {
  return [fn](RGB64& c) {
    for (int i = 0; i < 3; ++i) c[i] = fn(i, c[i]);
  };
}

errs::Result<StepFn> logCamera(const std::string& key, const Step& s) {
  Three ls, lo, ns, no, br;
  for (auto [out, name, list] :
       {std::tuple{&ls, "log_slope", &s.LogSlope}, std::tuple{&lo, "log_offset", &s.LogOffset},
        std::tuple{&ns, "lin_slope", &s.LinSlope}, std::tuple{&no, "lin_offset", &s.LinOffset},
        std::tuple{&br, "lin_break", &s.LinBreak}}) {
    auto v = three(key, s, name, *list);
    if (!v) return v.error();
    *out = *v;
  }
  const double L = std::log(s.Base);
  Three slope, off;
  for (int c = 0; c < 3; ++c) {
    // Without a three-value linear_slope, the straight part takes the log curve's derivative at
    // the break, ls·ns / ((br·ns + no)·ln base), so the two parts join without a kink.
    slope[c] = s.LinearSlope.size() == 3 ? s.LinearSlope[c]
                                         : ns[c] * ls[c] / ((br[c] * ns[c] + no[c]) * L);
    // Chosen so that line and curve give the same value at br.
    off[c] = ls[c] * std::log(br[c] * ns[c] + no[c]) / L + lo[c] - slope[c] * br[c];
  }
  if (!s.Inverse)
    return perChannel([=](int c, double x) {
      return x <= br[c] ? slope[c] * x + off[c] : ls[c] * std::log(ns[c] * x + no[c]) / L + lo[c];
    });
  return perChannel([=](int c, double x) {
    // The inverse receives encoded values, so the break goes through the line first: slope 5, br
    // 0.01 and off 0.1 compare x with 0.15.
    return x <= slope[c] * br[c] + off[c] ? (x - off[c]) / slope[c]
                                          : (std::exp((x - lo[c]) / ls[c] * L) - no[c]) / ns[c];
  });
}

StepFn logStep(const Step& s) {
  const double L = std::log(s.Base);
  if (s.Inverse) return perChannel([=](int, double x) { return std::exp(x * L); });
  // The least normal float keeps zero and negatives finite.
  const double floor = std::numeric_limits<float>::min();
  return perChannel([=](int, double x) { return std::log(std::max(x, floor)) / L; });
}

errs::Result<StepFn> exponent(const std::string& key, const Step& s) {
  auto g = three(key, s, "g", s.G);
  if (!g) return g.error();
  Three e = *g;
  if (s.Inverse)
    for (auto& v : e) v = 1 / v;
  // Negatives are clamped first, as pow of a negative number with a fractional exponent is NaN.
  return perChannel([=](int c, double x) { return std::pow(std::max(x, 0.0), e[c]); });
}

errs::Result<StepFn> moncurve(const std::string& key, const Step& s) {
  auto g3 = three(key, s, "g", s.G);
  if (!g3) return g3.error();
  auto o3 = three(key, s, "o", s.O);
  if (!o3) return o3.error();
  const Three g = *g3, o = *o3;
  Three brk, P, slope;
  for (int c = 0; c < 3; ++c) {
    // The straight part runs from zero to the point where it touches the power curve as a tangent;
    // P is the curve's value there. For g = 2.4 and o = 0.055, brk is 0.055 / 1.4 = 0.0393, P is
    // 0.00304 and the slope 0.0774, about 1/12.92.
    brk[c] = o[c] / (g[c] - 1);
    P[c] = std::pow(o[c] * g[c] / ((1 + o[c]) * (g[c] - 1)), g[c]);
    slope[c] = P[c] / brk[c];
  }
  const bool mirror = s.Mirror;
  if (!s.Inverse)
    return perChannel([=](int c, double x) {
      // Without mirror, negatives stay on the straight line however large; with it, those beyond
      // -brk follow the curve reflected through zero.
      if (std::abs(x) > brk[c] && (x > 0 || mirror))
        return signOf(x) * std::pow((std::abs(x) + o[c]) / (1 + o[c]), g[c]);
      return x * slope[c];
    });
  return perChannel([=](int c, double x) {
    if (std::abs(x) > P[c] && (x > 0 || mirror))
      return signOf(x) * ((1 + o[c]) * std::pow(std::abs(x), 1 / g[c]) - o[c]);
    return x / slope[c];
  });
}

StepFn range(const Step& s) {
  double scale = 1, offset = 0;
  // A full set of four bounds scales: 0..1 to 0.1..0.9 gives scale 0.8 and offset 0.1. A min pair
  // or a max pair alone only shifts.
  if (s.MinIn && s.MaxIn && s.MinOut && s.MaxOut) {
    scale = (*s.MaxOut - *s.MinOut) / (*s.MaxIn - *s.MinIn);
    offset = *s.MinOut - *s.MinIn * scale;
  } else if (s.MinIn && s.MinOut) {
    offset = *s.MinOut - *s.MinIn;
  } else if (s.MaxIn && s.MaxOut) {
    offset = *s.MaxOut - *s.MaxIn;
  }
  const double inf = std::numeric_limits<double>::infinity();
  const double lower = s.MinOut.value_or(-inf), upper = s.MaxOut.value_or(inf);
  return perChannel(
      [=](int, double x) { return std::min(std::max(x * scale + offset, lower), upper); });
}

errs::Result<StepFn> table(const std::string& key, const Step& s, const Tables& tables) {
  const auto found = tables.find(s.Table);
  if (found == tables.end()) return errs::Error(fmt::format("{}: no table {}", key, s.Table));
  const Table t = found->second;
  const double last = double(t.y.size() - 1);
  return perChannel([t, last](int, double x) {
    // Entries are evenly spaced over from..to: with five over 0..1, x = 0.3 gives p = 1.2, a fifth
    // of the way from y[1] to y[2].
    const double p = (x - t.from) / (t.to - t.from) * last;
    // Written as a negation so that NaN also takes the first entry instead of reaching the size_t
    // cast.
    if (!(p > 0)) return t.y.front();
    if (p >= last) return t.y.back();
    const size_t i = size_t(p);
    return t.y[i] + (p - double(i)) * (t.y[i + 1] - t.y[i]);
  });
}

// SMPTE ST 2084 with linear 1.0 = 100 cd/m².
double pqEncode(double x) {
  constexpr double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625,
                   c3 = 18.6875;
  // x = 100 gives p = 1 and (c1 + c2) / (1 + c3) = 19.6875 / 19.6875 = 1, the top of the signal
  // range.
  const double p = std::pow(std::abs(x) / 100, m1);
  return signOf(x) * std::pow((c1 + c2 * p) / (1 + c3 * p), m2);
}

// BT.2100 HLG on E = |x|/3, so that 3.0 is 1.
double hlgEncode(double x) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  const double E = std::abs(x) / 3;
  // Both branches reach 0.5 at E = 1/12, where x is 0.25, so the curve has no step.
  const double v = E <= 1.0 / 12 ? std::sqrt(3 * E) : a * std::log(12 * E - b) + c;
  return x < 0 ? -v : v;
}

double appleLogDecode(double x) {
  if (x < 0) return -0.05641088;
  if (x < 0.20855531595464208) return std::sqrt(x / 47.28711236) - 0.05641088;
  return std::exp2((x - 0.69336945) / 0.08550479) - 0.00964052;
}

// The saturation both ACES 1.0 modules measure.
double saturation(const RGB64& c) {
  const double hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
  return (std::max(hi, 1e-10) - std::max(lo, 1e-10)) / std::max(hi, 0.01);
}

void glow(RGB64& c, bool inverse) {
  const double sat = saturation(c);
  const auto [R, G, B] = c;
  const double yc =
      (R + G + B + 1.75 * std::sqrt(std::max(0.0, B * (B - G) + G * (G - R) + R * (R - B)))) / 3;
  // A smooth ramp on saturation: s is 0 at 0, 0.5 at 0.4 and 1 from 0.8 up, so greys get no glow.
  const double x = (sat - 0.4) / 0.2;
  const double t = std::max(0.0, 1 - std::abs(x) / 2);
  const double s = (1 + (x > 0 ? 1 : x < 0 ? -1 : 0) * (1 - t * t)) / 2;
  const double gain = 0.05 * s;
  double k = 0;
  if (!inverse) {
    // Full gain up to yc = 0.0533; from there 0.08 / yc - 0.5 falls from 1 to 0 at 0.16, without a
    // jump.
    if (yc <= 0.08 * 2 / 3)
      k = gain;
    else if (yc < 0.16)
      k = gain * (0.08 / yc - 0.5);
  } else {
    // The forward formulas solved for the input: the dark break moves up by 1 + gain, and k there
    // makes the factor 1 / (1 + gain).
    if (yc <= (1 + gain) * (2.0 / 3) * 0.08)
      k = -gain / (1 + gain);
    else if (yc < 0.16)
      k = gain * (0.08 / yc - 0.5) / (gain / 2 - 1);
  }
  for (auto& v : c) v *= 1 + k;
}

void redMod(RGB64& c, bool inverse) {
  const auto [R, G, B] = c;
  const double h = std::atan2(std::sqrt(3.0) * (G - B), 2 * R - G - B);
  // Hues within 67.5° of red map to 0..4, with red itself at 2; the others, and NaN, leave the
  // colour untouched.
  const double knot = 4 * h / 2.356194490192345 + 2;
  if (!(knot > 0 && knot < 4)) return;
  static constexpr double M[4][4] = {{-1.0 / 6, 1.0 / 2, -1.0 / 2, 1.0 / 6},
                                     {1.0 / 2, -1.0, 1.0 / 2, 0},
                                     {-1.0 / 2, 0, 1.0 / 2, 0},
                                     {1.0 / 6, 2.0 / 3, 1.0 / 6, 0}};
  const int j = std::min(int(std::floor(knot)), 3);
  const double t = knot - j;
  const int col = 3 - j;
  const double w = 1.5 * (t * t * t * M[0][col] + t * t * M[1][col] + t * M[2][col] + M[3][col]);
  if (w <= 0) return;
  if (!inverse) {
    // Draws red towards 0.03 by up to 18%: (1, 0, 0) gets 1 - 0.97 · 0.18 = 0.8254.
    c[0] = R + w * saturation(c) * (0.03 - R) * 0.18;
    return;
  }
  // With m as the smallest channel, the forward formula becomes a quadratic in the old red. For
  // 0.8254 with m = 0 and w = 1, a = -0.82, b = 0.82, k = 0 and the root is 1.
  const double m = h < 0 ? G : B;
  const double a = 0.18 * w - 1;
  const double b = R - 0.18 * w * (0.03 + m);
  const double k = 0.18 * w * 0.03 * m;
  c[0] = (-b - std::sqrt(b * b - 4 * a * k)) / (2 * a);
}

}  // namespace

StepFn MatrixStep(const std::array<double, 9>& A, const RGB64& a) {
  return [A, a](RGB64& c) {
    // Every row needs the untouched input; reading c directly would feed the new red into green
    // and blue.
    const RGB64 in = c;
    for (int i = 0; i < 3; ++i)
      c[i] = A[3 * i] * in[0] + A[3 * i + 1] * in[1] + A[3 * i + 2] * in[2] + a[i];
  };
}

errs::Result<StepFn> ChannelStep(const std::string& key, const Step& s, const Tables& tables) {
  if (s.Op == "log_camera") return logCamera(key, s);
  if (s.Op == "log") return logStep(s);
  if (s.Op == "exponent") return exponent(key, s);
  if (s.Op == "moncurve") return moncurve(key, s);
  if (s.Op == "range") return range(s);
  if (s.Op == "table" || s.Op == "curve") return table(key, s, tables);
  if (s.Op == "pq_encode") return perChannel([](int, double x) { return pqEncode(x); });
  if (s.Op == "hlg_encode") return perChannel([](int, double x) { return hlgEncode(x); });
  if (s.Op == "apple_log_decode")
    return perChannel([](int, double x) { return appleLogDecode(x); });
  return noStep(key, s.Op);
}

errs::Result<StepFn> FixedStep(const std::string& key, const Step& s) {
  const bool inv = s.Inverse;
  if (s.Style == "FIXED_FUNCTION_ACES_GLOW_10") return StepFn([inv](RGB64& c) { glow(c, inv); });
  if (s.Style == "FIXED_FUNCTION_ACES_RED_MOD_10")
    return StepFn([inv](RGB64& c) { redMod(c, inv); });
  if (s.Style == "FIXED_FUNCTION_ACES_DARK_TO_DIM_10") {
    // Forward turns Y into Y^0.9811, so undoing it takes the factor Y^(1/0.9811 - 1) = Y^0.019264.
    const double e = inv ? 0.019264091326062584 : -0.0189;
    return StepFn([e](RGB64& c) {
      const double Y = std::max(
          0.27222871678091454 * c[0] + 0.6740817658111483 * c[1] + 0.05368951740793705 * c[2],
          1e-10);
      const double f = std::pow(Y, e);
      for (auto& v : c) v *= f;
    });
  }
  if (s.Style == "FIXED_FUNCTION_REC2100_SURROUND" && !inv) {
    if (s.Params.empty())
      return errs::Error(fmt::format("{}: step {} needs its gamma in params", key, s.Style));
    // Scaling by Y^(gamma - 1) brings the luminance to Y^gamma: 1.2 multiplies by Y^0.2.
    const double e = s.Params[0] - 1;
    return StepFn([e](RGB64& c) {
      const double Y = std::max(0.2627 * c[0] + 0.678 * c[1] + 0.0593 * c[2], 1e-4);
      const double f = std::pow(Y, e);
      for (auto& v : c) v *= f;
    });
  }
  return noStep(key, s.Style);
}

}  // namespace tulvo::colour
