// Looking at a proxy: its shot changes and how bright it is.
#pragma once

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "internal/engine/model/records.h"

namespace tulvo::project {

// The grey levels of some pictures, counted.
using Histogram = std::array<int64_t, 256>;

// The brightness of the counted grey levels; none counted leaves luma as
// it was.
void LumaOf(const Histogram& counts, engine::Luma& luma);

// The frame numbers of the scene changes in FFmpeg's showinfo report.
class SceneLines {
 public:
  explicit SceneLines(double fps) : fps_(fps) {}
  void Line(std::string_view line);
  const std::vector<int64_t>& Frames() const { return frames_; }

 private:
  double fps_;
  std::vector<int64_t> frames_;
};

// Adds the step changes that are not within two frames of a cut already
// there, and sorts the cuts.
void JoinSteps(std::vector<int64_t>& cuts, const std::vector<int64_t>& steps);

// Fills src.index cuts (scene and step changes) and luma from the proxy;
// the three passes run side by side, and one that fails leaves its part
// as it was.
void LookAt(std::stop_token stop, const std::string& proxy, engine::Source& src);

}  // namespace tulvo::project
