#include "internal/text/edt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "internal/text/parallel.h"

namespace tulvo::text {
namespace {

constexpr double far = 1e20;

// One pass of squared distances over n samples f into d: the lower envelope
// of the parabolas rooted at each sample (Felzenszwalb and Huttenlocher).
// v, z are scratch of n and n + 1.
void pass(const double* f, double* d, int n, int* v, double* z) {
  int k = 0;
  v[0] = 0;
  z[0] = -far;
  z[1] = far;
  for (int q = 1; q < n; q++) {
    double s;
    for (;;) {
      int p = v[k];
      s = ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p));
      if (s > z[k] || k == 0) break;
      k--;
    }
    k++;
    v[k] = q;
    z[k] = s;
    z[k + 1] = far;
  }
  k = 0;
  for (int q = 0; q < n; q++) {
    while (z[k + 1] < q) k++;
    double dq = q - v[k];
    d[q] = dq * dq + f[v[k]];
  }
}

}  // namespace

std::vector<float> edt(const std::vector<float>& coverage, int w, int h) {
  if (w <= 0 || h <= 0) return {};
  size_t n = size_t(w) * size_t(h);
  std::vector<double> sq(n);
  for (size_t i = 0; i < n; i++) sq[i] = coverage[i] >= 0.5f ? 0 : far;

  // Down every column, then along every row; each task keeps its own scratch.
  Parallel(w, [&](int lo, int hi) {
    std::vector<double> f(h), d(h), z(h + 1);
    std::vector<int> v(h);
    for (int x = lo; x < hi; x++) {
      for (int y = 0; y < h; y++) f[y] = sq[size_t(y) * w + x];
      pass(f.data(), d.data(), h, v.data(), z.data());
      for (int y = 0; y < h; y++) sq[size_t(y) * w + x] = d[y];
    }
  });
  std::vector<float> out(n);
  Parallel(h, [&](int lo, int hi) {
    std::vector<double> d(w), z(w + 1);
    std::vector<int> v(w);
    for (int y = lo; y < hi; y++) {
      const double* row = &sq[size_t(y) * w];
      pass(row, d.data(), w, v.data(), z.data());
      for (int x = 0; x < w; x++) out[size_t(y) * w + x] = float(std::sqrt(d[x]));
    }
  });
  return out;
}

}  // namespace tulvo::text
