// Clip decoders: one FFmpeg process per media clip, writing raw frames of
// the size the clip is shown at to a pipe that the decoder reads ahead on a
// task of its own (or, for compositors drawing by turns, one process for
// them all: SharedReads; a backwards clip one process a piece, in turn); a
// speed ramp that runs backwards is written whole into a temporary file
// first and read from it by source frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/deliver/hdr.h"
#include "internal/errs/error.h"
#include "internal/gpu/to_pic.h"
#include "internal/osproc/command.h"
#include "internal/osproc/fd.h"
#include "internal/server/picture/comp_opts.h"
#include "internal/server/picture/layers.h"
#include "internal/server/picture/read_ahead.h"
#include "internal/server/picture/readings.h"
#include "internal/server/picture/shared_reads.h"
#include "internal/text/pic.h"

namespace tulvo::picture {

class Decoder {
 public:
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() { stop(); }

  // The picture for timeline frame f: frames are read forward only, so one
  // before the next unread frame gives the last picture again, and past the
  // end of the stream the last picture holds. Once the decoder's context
  // has ended, a frame still to be read fails as cancelled. A decoder
  // reading raw YUV converts its frame only when asked to convert (for the
  // CPU); otherwise the picture has the frame's size and no pixels
  // or those of an earlier frame, and yuv() is the frame.
  errs::Result<const text::Pic*> frameAt(int64_t f, bool convert = true);
  // The current raw YUV frame with its layout, shared until the next read;
  // none for a decoder of float pictures.
  std::shared_ptr<const gpu::YUV> yuv() const {
    return yuv_ ? frame_ : std::shared_ptr<const gpu::YUV>();
  }
  // A frame's bytes as the process wrote them, w × h: rgba of straight
  // alpha, or with planes the source's own 8-bit limited-range BT.709 4:2:0
  // planes.
  struct Raw {
    std::span<const uint8_t> bytes;
    int w = 0, h = 0;
    bool planes = false;
    // Names these bytes and no others in the process when they never
    // change (a still's one frame); else 0.
    uint64_t mark = 0;
  };
  // The raw bytes of timeline frame f, read as frameAt reads, when they are
  // the picture itself: 8-bit, with no colour mapping, from the pipe (a
  // still's one frame included). None for any other decoder. Valid until
  // the next call; frameAt(f) after it converts them.
  errs::Result<std::optional<Raw>> rawAt(int64_t f);
  // Ends the read-ahead task, kills the process and waits for it, and
  // deletes the ramp file; later calls do nothing.
  void stop();

 private:
  friend errs::Result<std::unique_ptr<Decoder>> decoder(std::stop_token stop, const DecodeFor& d,
                                                        const Layer& l, int64_t f);
  Decoder() = default;
  // Takes the reading's frame form and colour mapping.
  errs::Status from(const DecodeFor& d, const Reading& rd);
  // Starts FFmpeg writing frames of `bytes` to the pipe, read ahead.
  errs::Status start(std::vector<std::string> args, size_t bytes);
  // Ends the read-ahead task and the process.
  void end();
  // The next piece of a backwards clip, from next_ on.
  errs::Status nextPiece();
  errs::Status read();
  // Takes the frame for f from the shared reader.
  errs::Status takeShared(int64_t f);
  // The mark of a still's frame once read, made at the first ask.
  uint64_t stillMark();
  // Reads on to the frame for f (after its unit) into raw_.
  errs::Status advance(int64_t f);
  errs::Result<const text::Pic*> fromStore(int64_t f);
  void fill();

  osproc::Command cmd_;
  osproc::Fd out_;
  int w_ = 0, h_ = 0;
  int64_t next_ = 0;
  std::optional<Turns> only_;  // the frames the process hands over, up to allFrom_
  int64_t allFrom_ = 0;
  std::optional<text::Pic> last_;
  bool read_ = false;   // raw_ holds a frame read from the process
  bool stale_ = false;  // and last_ does not hold it converted yet
  bool single_ = false;
  uint64_t mark_ = 0;  // a still's frame's, once read
  std::optional<Unit> unit_;
  // The raw bytes of the current frame, kept where a GPU layer can share
  // them, with their layout when they are YUV (yuv_).
  std::shared_ptr<gpu::YUV> frame_ = std::make_shared<gpu::YUV>();
  std::vector<uint8_t>& raw_ = frame_->Raw;
  bool yuv_ = false;
  std::once_flag once_;
  osproc::Fd store_;  // the ramp file
  std::string storePath_;
  int64_t stored_ = 0;  // frames the ramp file holds
  int64_t first_ = 0;
  bool deep_ = false, floats_ = false, planes_ = false;
  TransformPtr hdr_;
  deliver::RGB (*toPQ_)(float, float, float) = nullptr;
  std::unique_ptr<ReadAhead> ahead_;
  // Set: the frames come from the clip's one reading shared by the
  // compositors drawing by turns, this one's turns being turn_.
  std::shared_ptr<SharedReads::Reader> shared_;
  int turn_ = 0;
  // A backwards clip read in pieces: where this one ends, and what the
  // reading of the next is worked out from.
  int64_t pieceEnd_ = 0;
  std::optional<DecodeFor> for_;
  Layer layer_;
  std::stop_token stop_;
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

// Starts the decoder of the layer's clip at timeline frame f. Ending stop
// kills its process, and reads then fail.
errs::Result<std::unique_ptr<Decoder>> decoder(std::stop_token stop, const DecodeFor& d,
                                               const Layer& l, int64_t f);

}  // namespace tulvo::picture
