// Clip decoders: one FFmpeg process per media clip, writing raw frames of
// the size the clip is shown at to a pipe that the decoder reads forward.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/osproc/command.h"
#include "internal/osproc/fd.h"
#include "internal/server/picture/comp_opts.h"
#include "internal/server/picture/layers.h"
#include "internal/text/pic.h"

namespace tulvo::picture {

// What a decoder takes from its compositor.
struct DecodeFor {
  const CompOpts& O;
  bool aces = false;  // the project works in ACEScct
  const Spaces& spaces;
  // A media URL as a path (empty when it may not be read).
  std::function<std::string(std::string_view url)> file;
};

// How a clip is read: FFmpeg's arguments and the raw frames they give.
struct Reading {
  std::vector<std::string> args;  // after "ffmpeg"
  int w = 0, h = 0;               // frame size
  bool single = false;            // one frame only (a still)
  bool deep = false;              // "rgba64le"
  bool floats = false;            // "gbrapf32le"
  int64_t next = 0;               // stream index of the first frame
  std::string space;              // ACES: the input space mapped into the working space
};

// The reading of the layer's clip from timeline frame f on. The kinds a
// later change brings (speed ramps, steps, freezes, smooth slow motion,
// playing backwards) are refused with what they are.
errs::Result<Reading> readingOf(const DecodeFor& d, const Layer& l, int64_t f);

// The decode size of the clip: even, at most as large as it is shown.
std::pair<int, int> decodeSize(const DecodeFor& d, const engine::Clip& c, const engine::Source& s,
                               bool original);

class Decoder {
 public:
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() { stop(); }

  // The picture for timeline frame f: frames are read forward only, so one
  // before the next unread frame gives the last picture again. Once the
  // decoder's context has ended, a frame still to be read fails as
  // cancelled.
  errs::Result<const text::Pic*> frameAt(int64_t f);
  // Kills the process and waits for it; later calls do nothing.
  void stop();

 private:
  friend errs::Result<std::unique_ptr<Decoder>> decoder(std::stop_token stop, const DecodeFor& d,
                                                        const Layer& l, int64_t f);
  Decoder() = default;
  errs::Status read();
  void fill();

  osproc::Command cmd_;
  osproc::Fd out_;
  int w_ = 0, h_ = 0;
  int64_t next_ = 0;
  std::optional<text::Pic> last_;
  bool single_ = false;
  std::vector<uint8_t> raw_;
  std::once_flag once_;
  bool deep_ = false, floats_ = false;
  TransformPtr hdr_;
  std::stop_token stop_;
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

// Starts the decoder of the layer's clip at timeline frame f. Ending stop
// kills its process, and reads then fail.
errs::Result<std::unique_ptr<Decoder>> decoder(std::stop_token stop, const DecodeFor& d,
                                               const Layer& l, int64_t f);

}  // namespace tulvo::picture
