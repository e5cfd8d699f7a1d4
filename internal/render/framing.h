// Framing a box of a screen recording: the layer's scale and position that
// bring it into the middle of the frame, large, kept clear of the docked
// panels of the recorded screen where that costs little.
#pragma once

#include <vector>

#include "internal/jsonform/record.h"
#include "internal/render/burnt_in.h"

namespace tulvo::render {

// A layer transform's scale and position, each to the nearest thousandth.
struct PushIn {
  double scale = 0;
  double pos_x = 0;
  double pos_y = 0;

  bool operator==(const PushIn&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("scale", &PushIn::scale), field("pos_x", &PushIn::pos_x),
                      field("pos_y", &PushIn::pos_y)};
  }
};

// The push that makes the box take fill of a w × h frame's width or height,
// the picture fitted at aspect ar (none: ar 0 or less), zoom 1 to 2.5.
PushIn pushFor(double w, double h, const RecBox& box, double ar, double fill);

// pushFor, moved so that the frame's sides fall in the gaps between the
// panels when that costs little; stick weighs how far the zoom may move
// for it.
PushIn Framed(const std::vector<RecBox>& panels, double w, double h, const RecBox& box, double ar,
              double fill, double stick);

}  // namespace tulvo::render
