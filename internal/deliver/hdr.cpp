/*
 * Takes colours between SDR, PQ and HLG by way of linear light: each mapping decodes its input,
 * rescales it to the target's peak and encodes it again. SDR passes through the interpolated power
 * table and a matrix, while the two HDR mappings use the decoding formulas and keep their
 * primaries. HDRMapPic runs a mapping in place over RGBA floats, split into chunks. The table,
 * built once, is the only shared state here, so these mappings can run in parallel.
 */
#include "internal/deliver/hdr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "internal/text/parallel.h"

namespace tulvo::deliver {
namespace {

constexpr double m1 = 0.1593017578125, m2 = 78.84375;
constexpr double c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
constexpr double hlgA = 0.17883277, hlgB = 0.28466892, hlgC = 0.55991073;
constexpr double sdrWhite = 0.0203;  // 203 of 10000 cd/m²
constexpr int chunk = 256;           // pixels a task maps in one step

// Rec.2020's luma weights.
double luma2020(double r, double g, double b) { return 0.2627 * r + 0.678 * g + 0.0593 * b; }

// Interpolates between the two nearest entries: 0.5 gives x = 2048 and reads t[2048] alone, as
// frac is 0.
float linearOf(float v) {
  const std::array<float, 4097>& t = linearTable();
  const float x = std::min(std::max(v, 0.0f), 1.0f) * 4096.0f;
  const int i = static_cast<int>(std::floor(x));
  // At v = 1 the index is already the last entry, and t[i + 1] would lie past the end.
  if (i >= 4096) return t[4096];
  const float frac = x - static_cast<float>(i);
  return frac * t[i + 1] + (1 - frac) * t[i];
}

}  // namespace

double pqEncode(double linear) {
  // A negative base under a fractional power would give NaN, so negative light counts as black.
  const double p = std::pow(std::max(linear, 0.0), m1);
  return std::pow((c1 + c2 * p) / (1 + c3 * p), m2);
}

double pqDecode(double code) {
  const double p = std::pow(std::max(code, 0.0), 1 / m2);
  return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

double hlgOETF(double scene) {
  return scene <= 1.0 / 12 ? std::sqrt(3 * scene) : hlgA * std::log(12 * scene - hlgB) + hlgC;
}

double hlgInverse(double code) {
  return code <= 0.5 ? code * code / 3 : (hlgB + std::exp((code - hlgC) / hlgA)) / 12;
}

const std::array<float, 4097>& linearTable() {
  static const std::array<float, 4097> table = [] {
    std::array<float, 4097> t{};
    for (int i = 0; i <= 4096; ++i) t[i] = static_cast<float>(std::pow(i / 4096.0, 2.4));
    return t;
  }();
  return table;
}

RGB SDRToPQ(float r, float g, float b) {
  const double lr = linearOf(r), lg = linearOf(g), lb = linearOf(b);
  // BT.2087: linear Rec.709 into linear Rec.2020.
  const double wr = 0.6274 * lr + 0.3293 * lg + 0.0433 * lb;
  const double wg = 0.0691 * lr + 0.9195 * lg + 0.0114 * lb;
  const double wb = 0.0164 * lr + 0.0880 * lg + 0.8956 * lb;
  return {static_cast<float>(pqEncode(wr * sdrWhite)), static_cast<float>(pqEncode(wg * sdrWhite)),
          static_cast<float>(pqEncode(wb * sdrWhite))};
}

RGB HLGToPQ(float r, float g, float b) {
  const double er = hlgInverse(r), eg = hlgInverse(g), eb = hlgInverse(b);
  // The floor keeps a negative luma, possible from negative code values, out of the fractional
  // power.
  const double ys = std::max(luma2020(er, eg, eb), 1e-6);
  // System gamma 1.2 at a 1000 cd/m² peak, as a share of PQ's 10000.
  const double k = std::pow(ys, 0.2) * 1000 / 10000;
  return {static_cast<float>(pqEncode(k * er)), static_cast<float>(pqEncode(k * eg)),
          static_cast<float>(pqEncode(k * eb))};
}

RGB PQToHLG(float r, float g, float b) {
  // Display light relative to HLG's 1000 cd/m² peak.
  const double fr = 10 * pqDecode(r), fg = 10 * pqDecode(g), fb = 10 * pqDecode(b);
  const double y = std::max(luma2020(fr, fg, fb), 1e-6);
  // The inverse of the gamma 1.2: scene luma is y^(5/6), so each channel scales by y^(-1/6). The
  // floor on y keeps black from becoming infinity times zero.
  const double k = std::pow(y, -1.0 / 6);
  return {static_cast<float>(hlgOETF(std::min(1.0, k * fr))),
          static_cast<float>(hlgOETF(std::min(1.0, k * fg))),
          static_cast<float>(hlgOETF(std::min(1.0, k * fb)))};
}

void HDRMapPic(text::Pic& pic, const std::function<RGB(float, float, float)>& mapping) {
  const int64_t pixels = int64_t(pic.W) * pic.H;
  // The extra chunk covers the remainder: 360 pixels make two chunks. At an exact multiple of 256
  // the last chunk is empty.
  const int chunks = static_cast<int>(pixels / chunk + 1);
  float* p = pic.P.data();
  text::Parallel(chunks, [&](int lo, int hi) {
    const int64_t end = std::min(pixels, int64_t(hi) * chunk);
    for (int64_t i = int64_t(lo) * chunk; i < end; ++i) {
      float* px = p + i * 4;
      const float a = px[3];
      // Skipping here also avoids dividing by a zero alpha.
      if (a <= 0) continue;
      const RGB out = mapping(px[0] / a, px[1] / a, px[2] / a);
      px[0] = out[0] * a;
      px[1] = out[1] * a;
      px[2] = out[2] * a;
    }
  });
}

}  // namespace tulvo::deliver
