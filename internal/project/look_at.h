// Looking at a film: its shot changes and how bright it is, read from the
// proxy run's own pictures on their way to the encoder, so the look costs
// no second decode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/project/step_cuts.h"

namespace tulvo::project {

// The grey levels of some pictures, counted.
using Histogram = std::array<int64_t, 256>;

// The brightness of the counted grey levels; none counted leaves luma as
// it was.
void LumaOf(const Histogram& counts, engine::Luma& luma);

// The frame numbers of the scene changes in the scene report, whose lines
// "frame:<n> pts:<pts> pts_time:<seconds>" name the changed pictures.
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

// The first frames at or after the times of the brightness samples, spread
// over a film of length seconds at fps.
std::vector<int64_t> GreyFrames(double fps, double length);

// The filter graph's branches that look at the pictures given as [look]
// (160 wide, at their own times): the scene changes reported into the file
// scenes, and two outputs, [steps] (the frames at rate, 48 × 27 RGB) and
// [greys] (the brightness samples, 96 wide, grey).
std::string LookBranches(const std::string& rate, double fps, double length,
                         const std::string& scenes);

// The look gathered as the run goes (the step frames) and after it (the
// scene report and the grey samples it left).
class Look {
 public:
  explicit Look(double fps) : fps_(fps), steps_(stepFrameBytes) {}
  void Step(std::string_view frame) { steps_.Add(frame); }
  // Fills src.index cuts (scene and step changes) and luma; a report that
  // cannot be read leaves its part as it was.
  void Finish(const std::string& scenes, const std::string& greys, engine::Source& src);

 private:
  double fps_;
  StepFinder steps_;
};

}  // namespace tulvo::project
