// Step changes: cuts between shots that a scene score misses, found on
// tiny frames of the film. The frames stream through a window of a few
// dozen, so a long film costs no more memory than a short one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::project {

// The proxy's frames are read at this size, RGB.
inline constexpr int stepW = 48, stepH = 27;
inline constexpr size_t stepFrameBytes = size_t{stepW} * stepH * 3;

// Finds step changes in frames given one at a time, in order.
class StepFinder {
 public:
  explicit StepFinder(size_t frameBytes);
  // Takes the next whole frame (frameBytes bytes).
  void Add(std::string_view frame);
  // Ends the input and answers the step frames, ascending.
  std::vector<int64_t> Finish();

 private:
  // A frame is judged once the ten differences after it are known.
  static constexpr int64_t ahead = 10;
  // Frames kept: three before the one judged through the newest; the
  // differences kept: ten before it through the newest.
  static constexpr int64_t keep = 32;

  double diff(int64_t a, int64_t b) const;  // frames clamped to 0..n-1
  double d(int64_t i) const { return i <= 0 ? 0 : ds_[i % keep]; }
  void judge(int64_t i);

  size_t bytes_;
  int64_t n_ = 0;  // frames taken
  std::vector<std::string> frames_;
  std::vector<double> ds_;
  std::vector<int64_t> found_;
};

// The step changes in whole frames of frameBytes bytes each.
std::vector<int64_t> stepsIn(std::string_view frames, size_t frameBytes);

}  // namespace tulvo::project
