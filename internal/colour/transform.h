// A colour transform between two spaces, applied to one colour at a time.
#pragma once

#include <array>

namespace tulvo::colour {

using RGB = std::array<float, 3>;

// Applied from many worker tasks at once, so Apply must not change it.
class Transform {
 public:
  virtual ~Transform() = default;
  virtual RGB Apply(float r, float g, float b) const = 0;
};

}  // namespace tulvo::colour
