// The point tracker: a region marked on one frame of a source followed
// through a range of its frames, answered as a path of its middle, size,
// turn and corners.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/oprun/corners.h"
#include "internal/server/oprun/motion_fit.h"
#include "internal/server/oprun/pyramid.h"

namespace tulvo::oprun {

// One tracking request. X, Y, W and H are the region's middle and size as
// shares of the picture; exactly eight Corners (x then y of four corners,
// 0 to 1) take their place.
struct TrackAsk {
  std::string Src;
  int64_t From = 0;
  int64_t To = 0;
  int64_t At = 0;
  double FPS = 0;
  std::string Mode;  // "move", "similarity" (empty) or "planar"
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;
  std::vector<double> Corners;
};

// The most frames one track reads, and the most bytes of frames it holds
// at once while tracking back from At to From.
inline constexpr int64_t mostTrackFrames = 18000;
inline constexpr int64_t mostHeldBytes = int64_t(512) << 20;

// The state of one track.
struct tracker {
  std::string mode;
  std::vector<xy> ref;       // the points in the start frame's pixels
  std::vector<xy> now;       // the same points where they were last seen
  Homography h = identityH;  // start frame → the frame last seen
  Pyramid prev;
  Quad shape;
  int wanted = 150;
  double confidence = 1;

  // Moves the track onto the next frame; false when the model could not be
  // fitted (the model then stays, with confidence 0).
  bool step(greyFrame next);
};

tracker newTracker(greyFrame first, std::string mode, int wanted, const Quad& shape);

// The path of the region, one point per frame from From to To (fewer when
// the source ends early). Stopped by stop.
errs::Result<std::vector<engine::PathPoint>> trackRead(const server::Server& s,
                                                       std::stop_token stop, TrackAsk ask);

}  // namespace tulvo::oprun
