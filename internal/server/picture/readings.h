// How a media clip is read: the FFmpeg arguments and filter chain that
// make its frames what the clip shows (seek, speed, size, colour, its own
// filter), worked out from the clip, its source and the compositor's
// options alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/picture/comp_opts.h"
#include "internal/server/picture/layers.h"
#include "internal/server/picture/yuv_picture.h"
#include "internal/server/picture/yuv_read.h"

namespace tulvo::picture {

// Makes (or finds made) the in-between frames of a stretch of a source for
// smooth slow motion: the path of a file of the stretch at four times fps.
using StretchFunc = std::function<errs::Result<std::string>(
    std::stop_token stop, const std::string& source, const std::string& file, double from,
    double duration, double fps)>;

// What a decoder takes from its compositor.
struct DecodeFor {
  const CompOpts& O;
  bool aces = false;  // the project works in ACEScct
  const Spaces& spaces;
  // A media URL as a path (empty when it may not be read).
  std::function<std::string(std::string_view url)> file;
  // Unset: a clip with smooth slow motion is refused.
  StretchFunc stretch;
  // The clip is shown as it is, alone, into 8-bit limited-range BT.709
  // 4:2:0 frames: a source already in that form is read as its own planes.
  bool yuv420 = false;
  // Set: asked whether a clip that may be read as raw YUV hands the GPU
  // helper its file's own frames (the clip, the file, the source's matrix
  // and the decode size), and how.
  std::function<std::optional<YUVRead>(std::stop_token stop, const engine::Clip& c,
                                       const std::string& file, const std::string& matrix, int dw,
                                       int dh)>
      yuv;
  // The clips decoded at the same time, this one among them: each decoder
  // takes its share of the machine's cores rather than all of them.
  int together = 1;
};

// Maps a timeline frame to the index of the frame read, or for a ramp file
// to a source frame: round((SrcFrame(t - at) - base) × scale).
struct Unit {
  engine::Clip clip;
  double base = 0;
  double scale = 1;
  int64_t operator()(int64_t t) const;
};

// How the frames of a clip land in the PQ of an HDR output.
enum class ToPQ : uint8_t { none, fromSDR, fromHLG };

// How a clip is read: FFmpeg's arguments and the raw frames they give.
struct Reading {
  // After "ffmpeg". A ramp's end with the pixel format, its file's path to
  // follow.
  std::vector<std::string> args;
  int w = 0, h = 0;     // frame size
  bool single = false;  // one frame only (a still or a frozen clip)
  bool deep = false;    // "rgba64le"
  bool floats = false;  // "gbrapf32le"
  bool planes = false;  // "yuv420p": the source's own planes, as they are
  // Set: raw YUV frames of the file's own size and form, for the GPU helper.
  std::optional<gpu::Form> yuv;
  int64_t next = 0;  // stream index of the first frame
  // One frame for each timeline frame from next on, forward, to the end of
  // the stream: the reading compositors drawing by turns can share.
  bool onward = false;
  std::string space;  // ACES: the input space mapped into the working space
  std::optional<Unit> unit;
  bool ramp = false;  // written whole into a ramp file, then read by index
  // Set: a backwards clip's piece, whose frames end before this timeline
  // frame; the reading from there on is the next piece.
  int64_t pieceEnd = 0;
  int64_t first = 0;  // the source frame of a ramp file's first frame
  // HDR output: the mapping of each frame into PQ.
  ToPQ toPQ = ToPQ::none;
  // Set: FFmpeg hands over only these timeline frames, and every frame
  // from allFrom on.
  std::optional<Turns> only;
  int64_t allFrom = 0;

  // The first frame from f on that FFmpeg hands over.
  int64_t NextFrom(int64_t f) const {
    if (!only || f >= allFrom) return f;
    return std::min(only->NextFrom(f), allFrom);
  }

  // Bytes of one raw frame.
  size_t FrameBytes() const {
    if (planes) return YUV420FrameBytes(w, h);
    if (yuv) return size_t(yuv->size);
    return size_t(w) * size_t(h) * (floats ? 16 : deep ? 8 : 4);
  }
};

// The reading of the layer's clip from timeline frame f on. Smooth slow
// motion makes its in-between frames through d.stretch first.
errs::Result<Reading> readingOf(std::stop_token stop, const DecodeFor& d, const Layer& l,
                                int64_t f);

// What FFmpeg's reverse may hold of a backwards clip's file at once.
inline constexpr double kPieceBytes = 512.0 * (1 << 20);

// Timeline frames of one piece of a backwards clip at the speed (above 0)
// from a w × h file: its source frames, at 4 bytes a pixel, within
// kPieceBytes (8 to 1000 of them), and a whole number of them when the
// speed allows.
int64_t PieceFrames(double speed, int64_t w, int64_t h);

// The decode size of the clip: even, at most as large as it is shown.
std::pair<int, int> decodeSize(const DecodeFor& d, const engine::Clip& c, const engine::Source& s,
                               bool original);

}  // namespace tulvo::picture
