/*
 * Fits a transform to matched point pairs, where a[i] belongs to b[i] and both lists have the same
 * length. The three fitters share one signature, so ransac can take any of them: it fits small
 * random samples, counts with applyH how many pairs agree, and fits the largest agreeing set once
 * more.
 */
#include "internal/server/oprun/motion_fit.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include <Eigen/Dense>

namespace tulvo::oprun {

namespace {

constexpr int trials = 120;
// The homography's matrix is not scaled first, so this bound is absolute and depends on the units
// of the points.
constexpr double smallestPivot = 1e-9;

}  // namespace

Fit fitMove(const std::vector<xy>& a, const std::vector<xy>& b) {
  const size_t n = a.size();
  if (n == 0) return {true, identityH};
  std::vector<double> dx(n), dy(n);
  for (size_t i = 0; i < n; ++i) {
    dx[i] = b[i].x - a[i].x;
    dy[i] = b[i].y - a[i].y;
  }
  // Each axis takes its own median, so a few wild pairs do not pull the move. Moves of 1, 2, 3 and
  // 90 have n / 2 = 2 and give 3.
  std::nth_element(dx.begin(), dx.begin() + long(n / 2), dx.end());
  std::nth_element(dy.begin(), dy.begin() + long(n / 2), dy.end());
  return {true, {1, 0, dx[n / 2], 0, 1, dy[n / 2], 0, 0, 1}};
}

Fit fitSimilarity(const std::vector<xy>& a, const std::vector<xy>& b) {
  const size_t n = a.size();
  if (n == 0) return {true, identityH};
  double ax = 0, ay = 0, bx = 0, by = 0;
  for (size_t i = 0; i < n; ++i) {
    ax += a[i].x;
    ay += a[i].y;
    bx += b[i].x;
    by += b[i].y;
  }
  ax /= double(n);
  ay /= double(n);
  bx /= double(n);
  by /= double(n);
  double d = 0, p = 0, q = 0;
  for (size_t i = 0; i < n; ++i) {
    const double ux = a[i].x - ax, uy = a[i].y - ay, vx = b[i].x - bx, vy = b[i].y - by;
    d += ux * ux + uy * uy;
    p += ux * vx + uy * vy;
    q += ux * vy - uy * vx;
  }
  // Points that all but coincide show no scale or turn, and dividing by d would blow up, so the
  // shift between the centres is the answer.
  if (d < 1e-9) return {true, {1, 0, bx - ax, 0, 1, by - ay, 0, 0, 1}};
  // These are scale times cosine and scale times sine of the turn. Taking (0,0), (2,0) to (0,0),
  // (0,4) gives d = 2, p = 0, q = 4, so al = 0 and be = 2: twice the size, turned by 90°.
  const double al = p / d, be = q / d;
  return {true, {al, -be, bx - al * ax + be * ay, be, al, by - be * ax - al * ay, 0, 0, 1}};
}

Fit fitHomography(const std::vector<xy>& a, const std::vector<xy>& b) {
  Eigen::Matrix<double, 8, 8> m = Eigen::Matrix<double, 8, 8>::Zero();
  Eigen::Matrix<double, 8, 1> rhs = Eigen::Matrix<double, 8, 1>::Zero();
  for (size_t i = 0; i < a.size(); ++i) {
    const double x = a[i].x, y = a[i].y, u = b[i].x, v = b[i].y;
    Eigen::Matrix<double, 8, 1> r1, r2;
    // Multiplying u = (h0x + h1y + h2) / (h6x + h7y + 1) by its divisor gives a linear row, and v
    // gives another. Four pairs thus fill the eight unknowns; more are summed into the normal
    // equations.
    r1 << x, y, 1, 0, 0, 0, -u * x, -u * y;
    r2 << 0, 0, 0, x, y, 1, -v * x, -v * y;
    m.noalias() += r1 * r1.transpose() + r2 * r2.transpose();
    rhs += r1 * u + r2 * v;
  }
  const Eigen::PartialPivLU<Eigen::Matrix<double, 8, 8>> lu(m);
  // Partial pivoting's pivots are U's diagonal: a tiny one means the points
  // do not pin a plane down.
  if (lu.matrixLU().diagonal().cwiseAbs().minCoeff() < smallestPivot) return {};
  const Eigen::Matrix<double, 8, 1> s = lu.solve(rhs);
  if (!s.allFinite()) return {};
  return {true, {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], 1}};
}

xy applyH(const Homography& h, xy p) {
  double d = h[6] * p.x + h[7] * p.y + h[8];
  if (std::abs(d) < 1e-9) d = 1e-9;
  return {(h[0] * p.x + h[1] * p.y + h[2]) / d, (h[3] * p.x + h[4] * p.y + h[5]) / d};
}

Consensus ransac(const std::vector<xy>& a, const std::vector<xy>& b, size_t need, FitFunc fit,
                 double tolerance) {
  const size_t n = a.size();
  if (n < need || need == 0) return {};
  std::mt19937_64 gen(uint64_t(n) * 0x9E3779B97F4A7C15ULL + 7);
  std::vector<size_t> order(n);
  std::vector<xy> sa(need), sb(need);
  std::vector<bool> marks(n), best;
  size_t bestCount = 0;
  const double tol2 = tolerance * tolerance;
  for (int t = 0; t < trials; ++t) {
    // The first need places of a fresh random order of the pairs.
    std::iota(order.begin(), order.end(), size_t(0));
    for (size_t i = 0; i < need; ++i) {
      // Draws from the places not yet used, so a sample holds no pair twice; need ≤ n keeps n - i
      // above zero.
      const size_t j = i + size_t(gen() % uint64_t(n - i));
      std::swap(order[i], order[j]);
      sa[i] = a[order[i]];
      sb[i] = b[order[i]];
    }
    const Fit f = fit(sa, sb);
    if (!f.ok) continue;
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
      const xy m = applyH(f.h, a[i]);
      const double ex = m.x - b[i].x, ey = m.y - b[i].y;
      marks[i] = ex * ex + ey * ey < tol2;
      count += marks[i];
    }
    // On a tie the earlier trial stays.
    if (count > bestCount) {
      bestCount = count;
      best = marks;
    }
  }
  if (bestCount < need) return {};
  std::vector<xy> ia, ib;
  for (size_t i = 0; i < n; ++i)
    if (best[i]) {
      ia.push_back(a[i]);
      ib.push_back(b[i]);
    }
  const Fit f = fit(ia, ib);
  // The inliers are those of the winning trial, not measured again under the new fit, and they are
  // returned even if that fit fails.
  return {std::move(best), f.ok, f.h};
}

}  // namespace tulvo::oprun
