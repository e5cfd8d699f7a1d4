// A clip's or a grade node's masks as one coverage plane at frame size.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/server/core/xform.h"

namespace tulvo::picture {

// One mask as it is drawn at a frame: its outline in frame pixels and the
// values its keys give there.
struct PlacedMask {
  std::vector<double> xy;  // x, y of each point
  bool placed = true;      // false: a point is not finite, so it covers nothing
  double feather = 0;      // a part of the frame's height
  float opacity = 1;
  bool invert = false;
  std::string mode;
  bool operator==(const PlacedMask&) const = default;
};

// The masks' outlines placed in the frame by placement. keyed reads the
// clip's mask keys at clip frame f; ar is the picture's aspect ratio.
std::vector<PlacedMask> PlaceMasks(std::span<const engine::Mask> masks, const engine::Clip& clip,
                                   const core::Xform& placement, bool keyed, double f, double ar);

// W × H values in 0..1, rows from the top: the placed masks combined in
// order by their modes.
std::vector<float> DrawMasks(std::span<const PlacedMask> masks, int W, int H);

// DrawMasks of PlaceMasks.
std::vector<float> MaskPlane(std::span<const engine::Mask> masks, const engine::Clip& clip,
                             const core::Xform& placement, int W, int H, bool keyed, double f,
                             double ar);

// The plane of the masks drawn last, drawn again only when the placed masks
// or the size differ: a mask that holds still costs nothing after its first
// frame.
class MaskCache {
 public:
  const std::vector<float>& Plane(std::vector<PlacedMask> masks, int W, int H);

 private:
  std::vector<PlacedMask> masks_;
  int W_ = -1, H_ = -1;
  std::vector<float> plane_;
};

}  // namespace tulvo::picture
