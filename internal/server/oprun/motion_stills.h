// motion.frames: stills of a motion clip on its own over a background, or
// of the cut under it, for a person or an agent to look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"
#include "internal/server/motiondraw/motion_pics.h"

namespace tulvo::oprun {

// The frames the call's "at" names (numbers truncated, in order, others
// skipped), else n spread over the clip's frames; those outside the clip
// dropped. Duplicates stay.
std::vector<int64_t> motionAt(const server::OpCall& c, int64_t frames, int n);

// A straight 8-bit colour channel of alpha a as 16-bit premultiplied.
inline uint32_t premul16(uint8_t c, uint8_t a) {
  return uint32_t(c) * 0x101u * (uint32_t(a) * 0x101u) / 0xffffu;
}

// Scales the straight picture into dst, already sized, as premultiplied
// pixels: each one the average of a few samples of the box it covers.
void scaleNearestBox(motiondraw::RGBA8& dst, const motiondraw::RGBA8& src);

// The frame scaled by scale (at least 16 pixels a side) over an opaque
// background: "black", "white", else a checkerboard.
motiondraw::RGBA8 motionStill(const motiondraw::RGBA8& frame, double scale,
                              const std::string& over);

errs::Result<server::OpOut> runMotionFrames(server::OpCall& c);

}  // namespace tulvo::oprun
