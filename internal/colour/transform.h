// A colour transform between two spaces, applied to one colour at a time:
// a fixed list of steps, each changing an RGB triple of doubles in place.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tulvo::colour {

using RGB = std::array<float, 3>;
using RGB64 = std::array<double, 3>;
using StepFn = std::function<void(RGB64&)>;

// Applied from many worker tasks at once, so nothing here changes it after
// it is built.
class Transform {
 public:
  Transform(std::string name, std::vector<StepFn> steps)
      : name_(std::move(name)), steps_(std::move(steps)) {}
  virtual ~Transform() = default;

  // The key it is cached under ("view:rec709").
  const std::string& Name() const { return name_; }
  const std::vector<StepFn>& Steps() const { return steps_; }

  // Runs the steps on doubles and narrows the result.
  virtual RGB Apply(float r, float g, float b) const;
  void Apply64(RGB64& c) const;

  // The transform sampled on an n×n×n grid over lo..hi, red varying
  // fastest (the order of a .cube file): n·n·n·3 floats; none below n = 2.
  std::vector<float> Cube(int n, double lo, double hi) const;

 protected:
  // For stand-ins that override Apply.
  Transform() = default;

 private:
  std::string name_;
  std::vector<StepFn> steps_;
};

}  // namespace tulvo::colour
