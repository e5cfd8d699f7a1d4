#include "internal/ops/best_lag.h"

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>

namespace tulvo::ops {

namespace {

// Entries this close to the best one are its shoulders, never the second
// best.
constexpr int64_t kShoulder = 20;

// FFTW's planner is not safe on several threads at once; running a plan is.
std::mutex& plannerMutex() {
  static std::mutex mu;
  return mu;
}

struct fftwFree {
  void operator()(void* p) const { fftw_free(p); }
};
template <class T>
using fftwBuffer = std::unique_ptr<T[], fftwFree>;

template <class T>
fftwBuffer<T> fftwAlloc(size_t n) {
  void* p = fftw_malloc(sizeof(T) * n);
  if (!p) throw std::bad_alloc();
  return fftwBuffer<T>(static_cast<T*>(p));
}

struct plan {
  fftw_plan p = nullptr;
  explicit plan(fftw_plan made) : p(made) {}
  plan(const plan&) = delete;
  plan& operator=(const plan&) = delete;
  ~plan() {
    std::lock_guard lock(plannerMutex());
    fftw_destroy_plan(p);
  }
};

// The list less its mean, then zeros up to n.
void centred(std::span<const double> from, double* into, size_t n) {
  const double mean =
      std::accumulate(from.begin(), from.end(), 0.0) / double(std::max<size_t>(from.size(), 1));
  for (size_t i = 0; i < from.size(); ++i) into[i] = from[i] - mean;
  std::fill(into + from.size(), into + n, 0.0);
}

}  // namespace

Lag BestLag(std::span<const double> a, std::span<const double> b) {
  size_t n = 1;
  while (n < a.size() + b.size()) n <<= 1;
  const size_t bins = n / 2 + 1;

  auto ra = fftwAlloc<double>(n), rb = fftwAlloc<double>(n);
  auto fa = fftwAlloc<fftw_complex>(bins), fb = fftwAlloc<fftw_complex>(bins);
  std::unique_ptr<plan> forwardA, forwardB, back;
  {
    std::lock_guard lock(plannerMutex());
    const int len = int(n);
    forwardA = std::make_unique<plan>(fftw_plan_dft_r2c_1d(len, ra.get(), fa.get(), FFTW_ESTIMATE));
    forwardB = std::make_unique<plan>(fftw_plan_dft_r2c_1d(len, rb.get(), fb.get(), FFTW_ESTIMATE));
    back = std::make_unique<plan>(fftw_plan_dft_c2r_1d(len, fb.get(), ra.get(), FFTW_ESTIMATE));
  }
  centred(a, ra.get(), n);
  centred(b, rb.get(), n);
  fftw_execute(forwardA->p);
  fftw_execute(forwardB->p);
  // conj(A)·B transformed back is the correlation of a against b shifted.
  for (size_t k = 0; k < bins; ++k) {
    const std::complex<double> ca(fa[k][0], -fa[k][1]), cb(fb[k][0], fb[k][1]);
    const std::complex<double> m = ca * cb;
    fb[k][0] = m.real();
    fb[k][1] = m.imag();
  }
  fftw_execute(back->p);  // overwrites ra with N times the correlation
  const double scale = 1.0 / double(n);

  double best = std::numeric_limits<double>::lowest(), second = best;
  int64_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = ra[i] * scale;
    const bool far = std::llabs(int64_t(i) - at) > kShoulder;
    if (v > best) {
      if (far) second = best;
      best = v;
      at = int64_t(i);
    } else if (far && v > second) {
      second = v;
    }
  }
  Lag lag;
  lag.windows = at > int64_t(n / 2) ? at - int64_t(n) : at;
  lag.confidence = best / std::max(second, 1e-9);
  return lag;
}

}  // namespace tulvo::ops
