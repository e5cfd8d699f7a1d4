// Motion models between two sets of matched points (a move, a similarity
// or a plane, each as a 3×3 homography in rows) and their robust fit.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "internal/engine/eval/transform.h"
#include "internal/server/oprun/grey_frames.h"

namespace tulvo::oprun {

using Homography = engine::Mat3;

inline constexpr Homography identityH{1, 0, 0, 0, 1, 0, 0, 0, 1};

struct Fit {
  bool ok = false;
  Homography h{};  // all zeros when the fit failed
};

using FitFunc = Fit (*)(const std::vector<xy>& a, const std::vector<xy>& b);

// The translation by the upper median of the moves a → b.
Fit fitMove(const std::vector<xy>& a, const std::vector<xy>& b);
// The least-squares scale, turn and shift taking a onto b.
Fit fitSimilarity(const std::vector<xy>& a, const std::vector<xy>& b);
// The least-squares plane (h8 fixed at 1); fails on a degenerate set.
Fit fitHomography(const std::vector<xy>& a, const std::vector<xy>& b);

xy applyH(const Homography& h, xy p);

struct Consensus {
  std::vector<bool> inliers;
  bool ok = false;
  Homography h{};
};

// RANSAC over 120 trials of need pairs each, with a generator seeded from
// the number of pairs so the same input always gives the same answer; the
// best trial's inliers (closer than tolerance pixels) are fitted again.
Consensus ransac(const std::vector<xy>& a, const std::vector<xy>& b, size_t need, FitFunc fit,
                 double tolerance);

}  // namespace tulvo::oprun
