// The stabiliser: how a source's camera shakes over a range of frames, and
// for every frame the shift, scale and turn that carry it onto a smoothed
// camera path.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::oprun {

// The camera's accumulated move since the first frame read: shift in grey
// pixels, turn in radians and the logarithm of its scale.
struct CameraPose {
  double x = 0;
  double y = 0;
  double r = 0;
  double logScale = 0;
};

// The corrections that carry each pose onto the path smoothed over smooth
// seconds at fps (smooth 0 or less: onto the first frame), as shares of a
// w × h frame; the first pose is frame from.
std::vector<engine::PathPoint> smoothedCorrections(const std::vector<CameraPose>& poses,
                                                   int64_t from, double fps, double smooth, int w,
                                                   int h);

// The corrections of the source frames from..to. Stopped by stop.
errs::Result<std::vector<engine::PathPoint>> stabilizeRead(const server::Server& s,
                                                           std::stop_token stop,
                                                           std::string_view sourceID, int64_t from,
                                                           int64_t to, double fps, double smooth);

}  // namespace tulvo::oprun
