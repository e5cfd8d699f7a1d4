// One open native viewer: its frame file, the slots it writes frames into
// under their sequence words, and at most one play task paced by the frame
// the shell says it shows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/errs/error.h"
#include "internal/plughost/shared_file.h"
#include "internal/server/host/host.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/viewer/frame_file.h"

namespace tulvo::viewer {

// What a play task draws: a timeline of a project from a frame on.
struct PlayAsk {
  server::Server s;
  std::shared_ptr<server::Proj> proj;  // kept while the task runs
  std::shared_ptr<engine::Engine> e;
  std::shared_ptr<const engine::Timeline> t;
  uint32_t gen = 0;
  int64_t at = 0, speed = 1, end = 0;
};

class NativeView {
 public:
  NativeView(std::string id, std::string owner, plughost::SharedFile file, int w, int h, bool hdr);
  ~NativeView() { close(); }
  NativeView(const NativeView&) = delete;
  NativeView& operator=(const NativeView&) = delete;

  const std::string id;
  const std::string owner;  // the project that opened it
  const int w, h;
  const bool hdr;
  // Serialises show, play, stop and close.
  std::mutex mu;
  uint32_t gen = 0;
  // Once closed, a handler that still holds the viewer treats it as unknown.
  bool closed = false;

  const std::string& Path() const { return file_->Path(); }
  // Takes the file's storage for its whole length and writes the header.
  errs::Status reserve();
  errs::Status writeHeader();
  // The generation and shown −1 in one write.
  errs::Status setGen(uint32_t g);
  // The frame the shell shows; −1 when none or unreadable.
  int32_t shown();
  // Writes one frame into the next slot under its sequence word; a file
  // cut short fails rather than being grown again.
  errs::Status put(int64_t f, uint32_t g, bool pq, std::span<const uint8_t> pixels);
  // Draws frame f into buf: a plain cut's decoded bytes packed straight
  // into it, a banded frame packed into it as it is drawn, the helper's
  // packed frame as it is, else the canvas packed.
  errs::Status frameInto(std::stop_token stop, picture::Comp& comp, int64_t f);
  // Ends the play task, if any, and waits for it.
  void halt();
  // halt, then closes and deletes the file.
  void close();
  // Starts the play task; the caller holds mu and has halted.
  void play(PlayAsk ask);

  // Whether this viewer's frames are PQ: asked for and the project is HDR.
  bool pq(engine::Engine& e) const;
  // A compositor of the timeline at this viewer's size, packing rgb48le
  // and packing banded frames into its Into; an SDR one packs a plain
  // cut's frames straight into it too.
  std::unique_ptr<picture::Comp> comp(const server::Server& s, std::shared_ptr<engine::Engine> e,
                                      std::shared_ptr<const engine::Timeline> t, bool stream) const;

  std::vector<uint8_t> buf;  // one frame of packed pixels

 private:
  // A slot being written: its sequence word is odd until sealed.
  struct Slot {
    int i = 0;
  };
  void run(std::stop_token stop, const PlayAsk& ask);
  // Opens the next slot. Slots are opened in turn on one thread: play's,
  // or a show's once play has halted.
  errs::Result<Slot> open();
  // Writes the opened slot's pixels and marks it as holding frame f, whole.
  errs::Status fill(const Slot& s, int64_t f, uint32_t g, bool pq, std::span<const uint8_t> pixels);
  errs::Status writeSeq(int i);

  // Written with positioned writes only: the shell may cut the file short,
  // and a store through a mapping of it would then kill the backend.
  std::optional<plughost::SharedFile> file_;
  int next_ = 0;
  std::array<uint32_t, kSlots> seqs_{};
  std::jthread task_;
};

}  // namespace tulvo::viewer
