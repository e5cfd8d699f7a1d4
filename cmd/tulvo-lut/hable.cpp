#include "cmd/tulvo-lut/hable.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace tulvo::lut {

namespace {

// Light 1.0 in nits, as zscale's npl=260 sets it.
constexpr double nominalPeak = 260;
// The curve's white point: FFmpeg's tonemap takes 10 for linear input
// without light metadata.
constexpr double curveWhite = 10;

// SMPTE ST 2084 code value to nits.
double pqToNits(double e) {
  constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  const double p = std::pow(std::clamp(e, 0.0, 1.0), 1 / m2);
  return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) * 10000;
}

double hable(double x) {
  constexpr double a = 0.15, b = 0.50, c = 0.10, d = 0.20, e = 0.02, f = 0.30;
  return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}

// BT.2020 to BT.709 primaries, both with the D65 white.
constexpr double toRec709[3][3] = {
    {1.660491, -0.587641, -0.072850},
    {-0.124550, 1.132900, -0.008349},
    {-0.018151, -0.100579, 1.118730},
};

}  // namespace

std::array<double, 3> Map(std::array<double, 3> code) {
  std::array<double, 3> wide{}, rgb{};
  for (int i = 0; i < 3; ++i) wide[i] = pqToNits(code[i]) / nominalPeak;
  for (int i = 0; i < 3; ++i)
    rgb[i] = toRec709[i][0] * wide[0] + toRec709[i][1] * wide[1] + toRec709[i][2] * wide[2];
  // The brightest component sets one scale for all three, as FFmpeg's
  // tonemap does, so hues keep their balance.
  const double brightest = std::max({rgb[0], rgb[1], rgb[2], 1e-6});
  const double scale = hable(brightest) / hable(curveWhite) / brightest;
  for (double& v : rgb) v = std::pow(std::clamp(v * scale, 0.0, 1.0), 1 / 2.4);
  return rgb;
}

std::string HableCube() {
  std::string out = "TITLE \"PQ BT.2020 to BT.709, Hable\"\n";
  out += fmt::format("LUT_3D_SIZE {}\n", cubeSize);
  constexpr double last = cubeSize - 1;
  for (int b = 0; b < cubeSize; ++b)
    for (int g = 0; g < cubeSize; ++g)
      for (int r = 0; r < cubeSize; ++r) {
        auto [x, y, z] = Map({r / last, g / last, b / last});
        out += fmt::format("{:.5f} {:.5f} {:.5f}\n", x, y, z);
      }
  return out;
}

}  // namespace tulvo::lut
