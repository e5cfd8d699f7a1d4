// The clips of a range drawn by several compositors by turns, each clip's
// stream decoded by one FFmpeg process whose frames go to the compositor
// whose turn each belongs to, instead of each compositor decoding every
// frame and dropping the others'.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/picture/comp_opts.h"
#include "internal/server/picture/layers.h"
#include "internal/server/picture/readings.h"

namespace tulvo::picture {

class SharedReads {
 public:
  class Reader;

  // For the frames [turns.First, end) drawn by turns.Every compositors, the
  // one at At drawing the stretches Turns{..., At}. Its readers hold at most
  // budget bytes of frames waiting for their compositors; a clip whose
  // frames would not fit is read by each compositor alone. Ending stop
  // kills every reader's process.
  SharedReads(std::stop_token stop, Turns turns, int64_t end, size_t budget);
  ~SharedReads();
  SharedReads(const SharedReads&) = delete;
  SharedReads& operator=(const SharedReads&) = delete;

  // Compositor w is drawing frame f: the frames of its turns before f are
  // let go, and readers that every compositor has passed end.
  void Drawing(int w, int64_t f);
  // Compositor w draws no more.
  void Done(int w);
  // Ends every reader and waits for its process.
  void Close();
  // The clips being read once now.
  int Sharing() const;

  // The reader of the layer's clip, started on the first ask; none when the
  // clip is read by each compositor alone (another kind of reading, or its
  // frames would not fit the budget).
  errs::Result<std::shared_ptr<Reader>> Join(const DecodeFor& d, const Layer& l);

  // One clip's stream from its first frame in the range on.
  class Reader {
   public:
    ~Reader() { end(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // What the frames are: size and pixel format.
    const Reading& Read() const { return rd_; }
    // Swaps the frame for timeline frame f of compositor w into raw,
    // waiting for it; past the end of the stream its last picture. Fails
    // when the stream held no frame or stop came first.
    errs::Status Take(int w, int64_t f, std::vector<uint8_t>& raw, std::stop_token stop);

   private:
    friend class SharedReads;
    struct Frame {
      int64_t f;
      std::vector<uint8_t> bytes;
    };
    Reader(SharedReads& owner, Reading rd, int64_t from, int64_t to);
    void run();
    void end();

    SharedReads& owner_;
    const Reading rd_;
    const int64_t from_, to_;  // the timeline frames read
    const size_t bytes_;
    std::vector<std::deque<Frame>> waiting_;  // by compositor, in frame order
    std::vector<std::vector<uint8_t>> spare_;
    std::optional<Frame> last_;  // the stream's last picture, once it ended
    int64_t endedAt_ = -1;       // the frame the stream ended before; -1 while reading
    std::optional<errs::Error> err_;
    std::stop_source quit_;
    std::thread task_;
  };

 private:
  struct Entry {
    std::shared_ptr<Reader> reader;  // null: read by each compositor alone
    size_t reserved = 0;
    bool deciding = false;  // its reading is being worked out
  };
  // Frames of compositor w before f are let go; under mu_.
  void pass(int w, int64_t f);
  // Takes out of entries_ the readers every compositor has passed; under mu_.
  std::vector<std::shared_ptr<Reader>> passed();

  const Turns turns_;
  const int64_t end_;
  const size_t budget_;
  std::stop_token stop_;
  mutable std::mutex mu_;
  std::condition_variable_any changed_;
  std::vector<int64_t> at_;  // each compositor's frame being drawn
  size_t held_ = 0;          // bytes reserved by the readers
  std::map<std::string, Entry> entries_;
  bool closed_ = false;
};

}  // namespace tulvo::picture
