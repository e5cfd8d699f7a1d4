// Small grey frames of a source read through FFmpeg, for the point tracker
// and the stabiliser: one 8-bit channel at most 640 pixels on the long side,
// held as floats from 0 (black) to 1 (white).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/osproc/run.h"
#include "internal/project/ff.h"
#include "internal/server/host/host.h"

namespace tulvo::oprun {

// A point in pixels of a grey frame.
struct xy {
  double x = 0;
  double y = 0;
};

// One single-channel picture, w × h samples in rows from the top.
struct greyFrame {
  int w = 0;
  int h = 0;
  std::vector<float> p;

  // The frame of raw 8-bit samples.
  static greyFrame fromBytes(int w, int h, std::string_view raw);
  float px(int x, int y) const { return p[size_t(y) * size_t(w) + size_t(x)]; }
  // The bilinear sample at (x, y), clamped inside the frame.
  float at(double x, double y) const;
  // A frame of half the size, each sample the mean of a 2×2 block.
  greyFrame half() const;
};

// The source's file and the size its grey frames are read at.
struct greySource {
  std::string path;
  std::shared_ptr<const engine::Source> source;
  int w = 0;
  int h = 0;
};

// The grey frame size of a source of w × h pixels (16 × 9 when unknown):
// the long side at 640, each side even and above 32.
void greySize(int64_t w, int64_t h, int& gw, int& gh);

errs::Result<greySource> greySourceOf(const server::Server& s, std::string_view sourceID);

// How long one read may take, and how long FFmpeg may print nothing before
// it is taken to have stalled.
struct greyLimits {
  std::chrono::nanoseconds limit = osproc::DecodeTime;
  std::chrono::nanoseconds quiet = project::stallTime;
};

// Takes each frame's raw bytes in order; false ends the read there.
using greySink = std::function<bool(std::string_view raw)>;

// Reads the source frames from..to (from alone when to is not after it) at
// fps, handing each to sink. Frames FFmpeg fails to give are simply
// missing; a run that cannot start, passes its limit, stalls or is stopped
// fails.
errs::Status greyFrames(std::stop_token stop, const greySource& src, int64_t from, int64_t to,
                        double fps, const greySink& sink, const greyLimits& limits = {});

}  // namespace tulvo::oprun
