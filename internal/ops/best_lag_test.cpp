/*
 * Feeds BestLag lists whose right shift is known beforehand, from seeded random noise moved by a
 * set number of entries, and checks one random pair against a correlation summed by hand. A sharp
 * peak and flat or empty lists cover the confidence and the no-answer case. The last test compares
 * stamps instead.
 */
#include "internal/ops/best_lag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "internal/ops/stamps.h"

namespace tulvo::ops {
namespace {

std::vector<double> noise(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::exponential_distribution<double> rise(1.0);
  std::vector<double> out(n);
  for (auto& v : out) v = rise(gen);
  return out;
}

// b holds a's moments shift entries later (earlier when negative), with
// fresh noise where a has nothing to give.
std::vector<double> shifted(const std::vector<double>& a, int64_t shift, unsigned seed) {
  // The seed must differ from a's: the same one would fill the gap with a's own entries and raise
  // a second peak at lag 0.
  std::vector<double> b = noise(a.size(), seed);
  for (int64_t i = 0; i < int64_t(b.size()); ++i)
    if (int64_t j = i - shift; j >= 0 && j < int64_t(a.size())) b[i] = a[j];
  return b;
}

TEST(BestLag, FindsTheShiftEitherWay) {
  const auto a = noise(3000, 1);
  for (int64_t shift : {0, 1, 400, -400, -1234, 1499}) {
    SCOPED_TRACE(shift);
    Lag lag = BestLag(a, shifted(a, shift, 2));
    EXPECT_EQ(lag.windows, shift);
    EXPECT_GT(lag.confidence, 2.0);
  }
}

TEST(BestLag, ListsOfUnequalLengths) {
  const auto a = noise(5000, 3);
  std::vector<double> b(a.begin() + 700, a.begin() + 2700);  // starts 700 entries later
  // The peak lies at 7492 of 8192 padded entries, past the half, so it reads as 7492 - 8192 =
  // -700.
  EXPECT_EQ(BestLag(a, b).windows, -700);
  EXPECT_EQ(BestLag(b, a).windows, 700);
}

// The transform's answer is the correlation the plain sum gives.
TEST(BestLag, AgreesWithTheDirectSum) {
  for (unsigned seed : {4u, 5u, 6u}) {
    const auto a = noise(37, seed), b = noise(50, seed + 10);
    // 37 + 50 = 87 entries pad to 128, as in BestLag.
    const size_t n = 128;
    auto centred = [n](std::vector<double> v) {
      double mean = 0;
      for (double x : v) mean += x;
      mean /= double(v.size());
      for (double& x : v) x -= mean;
      v.resize(n, 0.0);
      return v;
    };
    const auto ca = centred(a), cb = centred(b);
    int64_t at = 0;
    double best = -1e300;
    for (size_t l = 0; l < n; ++l) {
      double sum = 0;
      for (size_t i = 0; i < n; ++i) sum += ca[i] * cb[(i + l) % n];
      if (sum > best) best = sum, at = int64_t(l);
    }
    EXPECT_EQ(BestLag(a, b).windows, at > 64 ? at - 128 : at) << seed;
  }
}

// Shoulders within 20 entries of the peak never count as the second best:
// counted, they would hold the confidence near 1.
TEST(BestLag, ASharpPeakWithNearShouldersIsVeryConfident) {
  std::vector<double> a(400, 0.0), b(400, 0.0);
  a[100] = 10;
  for (int d = -10; d <= 10; ++d) a[100 + d] += 5.0 / (1 + std::abs(d));
  b = shifted(a, 30, 0);
  // Clears the noise shifted put there, leaving only the peak. It spans 21 entries, so its match
  // with itself ends 20 away, just within the shoulder.
  std::fill(b.begin(), b.begin() + 30, 0.0);
  Lag lag = BestLag(a, b);
  EXPECT_EQ(lag.windows, 30);
  EXPECT_GT(lag.confidence, 50.0);
}

TEST(BestLag, EmptyAndFlatListsAnswerNoLag) {
  EXPECT_EQ(BestLag({}, {}).windows, 0);
  std::vector<double> flat(100, 3.0);
  // Less its mean the list is all zeros, and a tie keeps the first lag, 0.
  EXPECT_EQ(BestLag(flat, flat).windows, 0);
}

// What precedes the dash decides.
TEST(SameSize, ComparesTheSizesAlone) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"100-5", "100-9", true}, {"100-5", "101-5", false}, {"", "", true},
      {"100", "100-1", true},   {"", "100-1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameSize(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace tulvo::ops
