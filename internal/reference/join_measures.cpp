// The measures the join finder judges frames by, each a short loop over
// two or three looks.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "internal/reference/join_finder.h"

namespace tulvo::reference {

namespace {

// Below this sum of squares (15 levels of spread a byte) a look is too
// flat for its correlation to mean anything.
constexpr double kFlat = double(kLookBytes) * 15 * 15;

}  // namespace

double joinFinder::step(int64_t i) const { return 0.5 * frames[i].diff + 0.5 * frames[i].hist; }

double joinFinder::content(int64_t i, int64_t j) const {
  int64_t sum = 0, total = 0;
  for (size_t k = 0; k < 64; ++k) {
    sum += std::abs(int(looks[i].hist[k]) - int(looks[j].hist[k]));
    total += looks[i].hist[k];
  }
  // A pixel that changes bin is counted in the bin it leaves and the one it enters, hence the 2.
  // Histograms of equal size with no bin in common give 1.
  return double(sum) / (2.0 * double(std::max<int64_t>(total, 1)));
}

double joinFinder::apart(int64_t i, int64_t j) const {
  int64_t sum = 0;
  for (int k = 0; k < kLookBytes; ++k) sum += std::abs(int(looks[i].rgb[k]) - int(looks[j].rgb[k]));
  // Half is the mean change of the bytes in place, half the change of colours wherever they are.
  // Flat grey 20 against flat 200 gives 0.35 + 0.5 = 0.85.
  return 0.5 * double(sum) / (double(kLookBytes) * 255) + 0.5 * content(i, j);
}

// The correlation of the two pictures' bytes, which an even change of brightness or contrast
// leaves high. Flat pictures count as not alike.
double joinFinder::alike(int64_t i, int64_t j) const {
  const auto& x = looks[i].rgb;
  const auto& y = looks[j].rgb;
  double mx = 0, my = 0;
  for (int k = 0; k < kLookBytes; ++k) {
    mx += x[k];
    my += y[k];
  }
  mx /= kLookBytes;
  my /= kLookBytes;
  double xy = 0, xx = 0, yy = 0;
  for (int k = 0; k < kLookBytes; ++k) {
    const double dx = x[k] - mx, dy = y[k] - my;
    xy += dx * dy;
    xx += dx * dx;
    yy += dy * dy;
  }
  if (xx < kFlat || yy < kFlat) return 0;
  return xy / std::sqrt(xx * yy);
}

// Projects the change from a to m onto the change from a to b: 0 at a, 1 at b, 0.5 for an even
// mix. Other pictures can fall outside 0 to 1, and equal ends give 0.
double joinFinder::along(int64_t a, int64_t b, int64_t m) const {
  const auto &la = looks[a].rgb, &lb = looks[b].rgb, &lm = looks[m].rgb;
  int64_t num = 0, den = 0;
  for (int k = 0; k < kLookBytes; ++k) {
    const int ba = int(lb[k]) - int(la[k]);
    num += int64_t(int(lm[k]) - int(la[k])) * ba;
    den += int64_t(ba) * ba;
  }
  return den == 0 ? 0 : double(num) / double(den);
}

bool joinFinder::standsAlone(int64_t i) const {
  double most = 0;
  // Starts at 1 because frame 0 has no step of its own.
  for (int64_t j = std::max<int64_t>(i - 2, 1); j <= std::min(i + 2, n() - 1); ++j)
    if (j != i) most = std::max(most, step(j));
  return step(i) >= 1.6 * most;
}

bool joinFinder::comesBack(int64_t i) const {
  for (int64_t j = i + 1; j <= std::min(i + 3, n() - 1); ++j)
    if (apart(i - 1, j) < 0.4 * step(i)) return true;
  return false;
}

bool joinFinder::jumps(int64_t i) const {
  const int64_t a = std::max<int64_t>(i - 3, 0), b = std::min(i + 2, n() - 1);
  // Nearly all the change must fall between i - 1 and i; a gradual blend has frames in the middle
  // and fails.
  return along(a, b, i - 1) <= 0.25 && along(a, b, i) >= 0.75;
}

double joinFinder::unlike(int64_t a, int64_t b) const {
  const auto &la = looks[a].rgb, &lb = looks[b].rgb;
  int64_t span = 0;
  for (int k = 0; k < kLookBytes; ++k) span += std::abs(int(lb[k]) - int(la[k]));
  // Equal ends have nothing to blend, and infinity fails every limit.
  if (span == 0) return INFINITY;
  std::vector<double> off;
  for (int64_t m = a + 1; m < b; ++m) {
    const auto& lm = looks[m].rgb;
    const double t = std::clamp(along(a, b, m), 0.0, 1.0);
    double mixed = 0;
    int64_t either = 0;
    for (int k = 0; k < kLookBytes; ++k) {
      const int fromA = int(lm[k]) - int(la[k]), fromB = int(lm[k]) - int(lb[k]);
      mixed += std::abs(double(fromA) - double(int(lb[k]) - int(la[k])) * t);
      either += std::min(std::abs(fromA), std::abs(fromB));
    }
    // The nearer of two explanations counts: an even mix, as in a dissolve, or each byte taken
    // from one of the ends, as in a wipe. The median lets a few odd frames pass.
    off.push_back(std::min(mixed, double(either)) / double(span));
  }
  return medianOf(off);
}

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
  // Reorders the list, which is why it is taken by value.
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

}  // namespace tulvo::reference
