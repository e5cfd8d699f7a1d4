// A layer made ready to draw at one frame, shared by the CPU and GPU paths.
#pragma once

#include <memory>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/gpu/to_pic.h"
#include "internal/server/picture/mixing.h"
#include "internal/server/picture/placement.h"
#include "internal/text/pic.h"

namespace tulvo::picture {

// A layer made ready to draw at one frame.
struct Drawn {
  const text::Pic* p = nullptr;  // the layer's picture
  double alpha = 0;              // fade × keyed opacity
  double o = 0;                  // the frame within the clip
  double ar = 0;                 // the picture's aspect
  double fw = 0, fh = 0;         // its size fitted into the frame
  ProgRef grade;
  engine::Layer ly;
  Window crop;
  Xform here;
  std::vector<Xform> xs;  // the placements to draw
  // Set: the picture is its decoder's raw YUV frame, not converted.
  std::shared_ptr<const gpu::YUV> yuv;
};

}  // namespace tulvo::picture
