// Shot matching: a node named "match" on a clip that brings each channel's
// shadows, middle and highlights to those of a reference clip, both
// measured on one frame drawn alone.
#pragma once

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::grading {

// The size a clip is drawn alone at: the timeline's, or 960 on the longer
// side with both even.
struct AloneSize {
  int w = 0, h = 0;
};
AloneSize aloneSize(int64_t w, int64_t h);

// One frame of the clip drawn by itself on a copy of the timeline, as RGB
// floats, three a pixel.
errs::Result<std::vector<float>> alone(const server::Server& s, std::stop_token stop,
                                       const engine::Timeline& t, int64_t frame,
                                       const engine::Clip& clip);

// The channel's 2nd, 50th and 98th percentiles over every third pixel.
struct Spread {
  double lo = 0, mid = 0.5, hi = 1;
};
Spread spread(const std::vector<float>& rgb, int channel);

// Lift, gamma and gain of one channel that take the clip's measures to the
// reference's; all 0 when the channel cannot be fitted.
struct Wheels {
  double lift = 0, gamma = 0, gain = 0;
};
Wheels fitWheels(const Spread& clip, const Spread& reference);

// "Match <clip> to <reference>", each named as messages name clips.
std::string matchLabel(const engine::Sources& sources, const engine::Clip& clip,
                       const engine::Clip& reference);

// grade.match: arguments clip, to, at, to_at.
errs::Result<server::OpOut> RunMatch(server::OpCall& c);

}  // namespace tulvo::grading
