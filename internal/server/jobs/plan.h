// The delivery plan: what a preset and the delivery settings make of a
// render's FFmpeg run (the raw frames piped in, the encoder and its
// arguments, the colour tags, the container and the picture's filter
// graph), and the frames drawn by the compositor in the pipe's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/deliver/settings.h"
#include "internal/errs/error.h"
#include "internal/server/jobs/presets.h"
#include "internal/server/picture/comp.h"

namespace tulvo::jobs {

struct Plan {
  // The preset with the extension, pixel format and encoder arguments that
  // will be used.
  Preset preset;
  std::string format;          // FFmpeg's muxer
  std::string Pipe = "rgb24";  // the raw layout of the frames on FFmpeg's input
  std::string seq;             // the image sequence kind, empty for a video file
  bool alpha = false;
  std::string hdr;                // "pq", "hlg" or empty
  bool deep = false;              // more than 8 bits a channel
  std::vector<std::string> tags;  // colour tag arguments of the output
  // The picture's part of the filter graph: ";[0:v]…[v]".
  std::string graph;
  bool linear = false;  // frames go out linear (EXR)
  std::string scene;    // scene-referred space of an EXR sequence, set by the run
  std::string encoder;  // the video encoder used

  // Fills the plan for the image sequence the settings name.
  errs::Status sequence(const deliver::Deliver& d);
  // The layout the GPU helper may pack this plan's frames in, or empty.
  std::string gpuPack() const;
  // The filter turning the piped RGB into limited-range YUV of the matrix.
  std::string toYUV(std::string_view matrix) const;
  // What packs a straight cut's decoded bytes into the pipe's layout, for
  // the layouts gpuPack packs as rgb24; none for any other.
  picture::Comp::StraightPack straightPack() const;
  // Sets the compositor to pack straight cuts into this plan's pipe: a
  // pipe of BT.709 4:2:0 takes a plain source's own planes as they are.
  void straightInto(picture::Comp& comp) const;
  // The frame f the compositor drew, in the pipe's layout: its own packed
  // bytes when the GPU helper packed this frame, else the canvas converted.
  void frameOut(const picture::Comp& comp, int64_t f, std::span<const float> canvas,
                std::span<uint8_t> out) const;
  // Frame f of the compositor in the pipe's layout, into out: packed there
  // straight from its decoded bytes when the compositor's Straight can,
  // else drawn and put out by frameOut.
  errs::Status drawFrame(picture::Comp& comp, std::stop_token stop, int64_t f,
                         std::span<uint8_t> out) const;
  // The canvas (w × h × 3 floats, premultiplied) with its alpha plane (or
  // none: opaque) in the pipe's layout; out holds w × h × PixelBytes().
  // Throws std::length_error when canvas or out is shorter, before writing.
  void WriteFrame(std::span<const float> canvas, const float* alpha, int w, int h,
                  std::span<uint8_t> out) const;
  // Bytes of one pixel of the pipe (3 for "yuv420p", whose frames
  // FrameBytes sizes).
  size_t PixelBytes() const;
  // Bytes of one w × h frame in the pipe's layout.
  size_t FrameBytes(int w, int h) const;
  // The plan a render runs: when the encoder takes yuv420p from the rgb24
  // pipe, the backend packs the frames as yuv420p itself (pipe "yuv420p",
  // the graph without the RGB-to-YUV scaler), spread over its cores rather
  // than on the encoder's single filter thread; any other plan unchanged.
  Plan packedYUV() const;
};

// The plan of the preset with the settings (null: none), or the first fault
// of the settings in the order the plan reads them.
errs::Result<Plan> planOf(const Preset& preset, const deliver::Deliver* d);

}  // namespace tulvo::jobs
