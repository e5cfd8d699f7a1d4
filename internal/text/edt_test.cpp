/*
 * Compares edt with an exhaustive search on small planes, some written by hand and some random.
 * The random planes come from fixed seeds and hold values on both sides of the 0.5 threshold, so
 * coverage is tested as a cut and not as plain 0 or 1.
 */
#include "internal/text/edt.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::text {
namespace {

// The nearest covered pixel by trying every one.
std::vector<float> bruteForce(const std::vector<float>& cov, int w, int h) {
  std::vector<float> out(cov.size(), 1e10f);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Squared distances start at 1e20, whose root is the 1e10 expected when no pixel is covered.
      double best = 1e20;
      for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
          if (cov[j * w + i] >= 0.5f) best = std::min(best, double(i - x) * (i - x) + double(j - y) * (j - y));
      out[y * w + x] = float(std::sqrt(best));
    }
  return out;
}

std::vector<float> random(int w, int h, double density, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<float> p(size_t(w) * h);
  // Covered samples fall in 0.5 to 1 and the rest below 0.5, so density is the expected share of
  // covered pixels.
  for (auto& v : p) v = u(rng) < density ? u(rng) * 0.5f + 0.5f : u(rng) * 0.4999f;
  return p;
}

TEST(Edt, EqualsBruteForce) {
  struct Case {
    std::string name;
    int w, h;
    std::vector<float> cov;
  } cases[] = {
      {"one covered corner", 5, 4, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"0.5 counts, 0.49 does not", 3, 3, {0.49f, 0, 0, 0, 0.5f, 0, 0, 0, 0.49f}},
      {"all covered", 3, 2, {1, 1, 1, 1, 1, 1}},
      {"a single row", 9, 1, {0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"a single column", 1, 7, {0, 1, 0, 0, 0, 0, 0}},
      {"none covered", 4, 3, std::vector<float>(12, 0.2f)},
      {"sparse", 23, 17, random(23, 17, 0.03, 1)},
      {"dense", 19, 21, random(19, 21, 0.5, 2)},
      {"wide", 40, 6, random(40, 6, 0.05, 3)},
  };
  for (const auto& c : cases) {
    auto got = edt(c.cov, c.w, c.h), want = bruteForce(c.cov, c.w, c.h);
    ASSERT_EQ(got.size(), want.size()) << c.name;
    // The tolerance scales with the distance: covered pixels must be exactly 0, while an answer of
    // 1e10 may be off by 1e4.
    for (size_t i = 0; i < got.size(); i++)
      ASSERT_NEAR(got[i], want[i], want[i] * 1e-6f) << c.name << " at " << i % c.w << "," << i / c.w;
  }
}

}  // namespace
}  // namespace tulvo::text
