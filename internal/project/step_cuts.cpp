/*
 * Finds cuts from the mean byte difference between successive frames. Add writes each frame and
 * its difference into rings of keep slots and judges the frame ten back; Finish judges the rest
 * and hands over the steps. The running count n_ gives both the frame index and the ring slot, so
 * frames must come whole and in order.
 */
#include "internal/project/step_cuts.h"

#include <algorithm>
#include <cstdlib>

namespace tulvo::project {

namespace {

constexpr double candidateAt = 0.05;  // a difference this large may be a step
constexpr double sureAt = 0.28;       // one this large always is
constexpr double overNeighbours = 1.3, overLocal = 2.5;
constexpr double localFloor = 0.01;
constexpr int64_t peakRadius = 2, localRadius = 10;

}  // namespace

StepFinder::StepFinder(size_t frameBytes) : bytes_(frameBytes), frames_(keep), ds_(keep, 0) {}

// The answer runs from 0 to 1, where 1 is all bytes 0 against all 255.
double StepFinder::diff(int64_t a, int64_t b) const {
  a = std::clamp<int64_t>(a, 0, n_ - 1);
  b = std::clamp<int64_t>(b, 0, n_ - 1);
  const std::string& fa = frames_[a % keep];
  const std::string& fb = frames_[b % keep];
  if (bytes_ == 0) return 0;
  int64_t sum = 0;
  for (size_t k = 0; k < bytes_; ++k)
    sum +=
        std::abs(int(static_cast<unsigned char>(fa[k])) - int(static_cast<unsigned char>(fb[k])));
  return double(sum) / double(bytes_) / 255.0;
}

void StepFinder::Add(std::string_view frame) {
  frames_[n_ % keep].assign(frame.substr(0, bytes_));
  ++n_;
  if (n_ >= 2) ds_[(n_ - 1) % keep] = diff(n_ - 2, n_ - 1);
  // With 12 frames taken this is 1, the first frame that has a predecessor; its ten following
  // differences, 2 to 11, are then known.
  const int64_t ready = n_ - 1 - ahead;
  if (ready >= 1) judge(ready);
}

std::vector<int64_t> StepFinder::Finish() {
  // Add got as far as n_ - 11, so after 75 frames this judges 65 to 74.
  for (int64_t i = std::max<int64_t>(1, n_ - ahead); i < n_; ++i) judge(i);
  n_ = 0;
  return std::move(found_);
}

void StepFinder::judge(int64_t i) {
  const double di = d(i);
  if (di < candidateAt) return;
  for (int64_t j = std::max<int64_t>(1, i - peakRadius); j <= std::min(i + peakRadius, n_ - 1); ++j)
    if (j != i && d(j) > di) return;
  // Both spans stop short of the step itself, so they measure only the motion on either side.
  const double before = diff(i - 3, i - 1);
  const double after = diff(i, i + 2);
  std::vector<double> around;
  for (int64_t m = std::max<int64_t>(1, i - localRadius); m < std::min(i + localRadius + 1, n_);
       ++m)
    if (m < i - 1 || m > i + 1) around.push_back(d(m));
  double local = localFloor;
  if (!around.empty()) {
    std::sort(around.begin(), around.end());
    local = std::max(localFloor, around[around.size() / 2]);
  }
  // A cut from grey 100 to 126 is 26 / 255 = 0.102. In a still film it need only reach 2.5 * 0.01
  // = 0.025.
  if (di >= sureAt || (di >= overNeighbours * std::max(before, after) && di >= overLocal * local))
    found_.push_back(i);
}

std::vector<int64_t> stepsIn(std::string_view frames, size_t frameBytes) {
  StepFinder finder(frameBytes);
  // Frames of no bytes would never move the loop below forward.
  if (frameBytes == 0) return {};
  for (size_t at = 0; at + frameBytes <= frames.size(); at += frameBytes)
    finder.Add(frames.substr(at, frameBytes));
  return finder.Finish();
}

}  // namespace tulvo::project
