/*
 * Draws a viewer's frames and writes them to its frame file, one slot after another. open makes a
 * slot's sequence word odd, fill writes the pixels and the tail and makes it even again, and put
 * does both in one call. The words are kept in seqs_ and not read back from the file. Neither they
 * nor buf have a lock of their own, so a running play task has to be halted before another thread
 * draws or writes.
 */
#include "internal/server/picture/viewer/native_view.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <fmt/format.h>

namespace tulvo::viewer {
namespace {

std::span<const std::byte> bytesOf(std::span<const uint8_t> b) { return std::as_bytes(b); }

}  // namespace

NativeView::NativeView(std::string id_, std::string owner_, plughost::SharedFile file, int w_,
                       int h_, bool hdr_)
    : id(std::move(id_)),
      owner(std::move(owner_)),
      w(w_),
      h(h_),
      hdr(hdr_),
      buf(FrameBytes(w_, h_)),
      file_(std::move(file)) {}

errs::Status NativeView::reserve() {
  if (auto st = file_->Reserve(FileSize(w, h)); !st) return st;
  return writeHeader();
}

errs::Status NativeView::writeHeader() {
  std::array<uint8_t, 64> head{};
  Header(head, w, h, gen);
  return file_->WriteAt(0, bytesOf(head));
}

// The shown word lies right behind the generation, at 28 after 24, so eight bytes cover both; four
// 0xff bytes read back as −1.
errs::Status NativeView::setGen(uint32_t g) {
  std::array<uint8_t, 8> b{};
  for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(g >> (8 * i));
  std::memset(&b[4], 0xff, 4);
  return file_->WriteAt(kGenAt, bytesOf(b));
}

int32_t NativeView::shown() {
  std::array<std::byte, 4> b{};
  if (!file_->ReadAt(kShownAt, b)) return -1;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(b[size_t(i)]) << (8 * i);
  return int32_t(v);
}

errs::Status NativeView::put(int64_t f, uint32_t g, bool pq, std::span<const uint8_t> pixels) {
  auto s = open();
  if (!s) return s.error();
  return fill(*s, f, g, pq, pixels);
}

errs::Status NativeView::writeSeq(int i) {
  static_assert(std::endian::native == std::endian::little, "words are stored as they lie");
  const uint32_t seq = seqs_[size_t(i)];
  return file_->WriteAt(SeqAt(i), std::as_bytes(std::span(&seq, 1)));
}

errs::Result<NativeView::Slot> NativeView::open() {
  if (!file_) return errs::Error("the frame file of viewer " + id + " is closed");
  // A write past a shortened end would only grow the file again with holes
  // the shell reads as black.
  auto size = file_->Size();
  if (!size) return size.error();
  if (*size < FileSize(w, h))
    return errs::Error(errs::Kind::io, fmt::format("the frame file of viewer {} was cut to {} "
                                                   "bytes, short of its {}",
                                                   id, *size, FileSize(w, h)));
  const int i = next_;
  // Moves on before anything is written, so after a failed write the next open takes another slot;
  // slot 11 is followed by 0.
  next_ = (i + 1) % kSlots;
  // Odd before any pixel changes, also when an earlier write to it failed.
  seqs_[size_t(i)] = OddAfter(seqs_[size_t(i)]);
  if (auto st = writeSeq(i); !st) return st.error();
  return Slot{i};
}

errs::Status NativeView::fill(const Slot& s, int64_t f, uint32_t g, bool pq,
                              std::span<const uint8_t> pixels) {
  // More than one frame's bytes would run into the next slot's pixels.
  pixels = pixels.first(std::min<size_t>(pixels.size(), FrameBytes(w, h)));
  if (auto st = file_->WriteAt(PixelsAt(s.i, w, h), bytesOf(pixels)); !st) return st;
  // Frame, generation and PQ flag fill the twelve bytes behind the sequence word; the frame is cut
  // to 32 bits.
  const uint32_t tail[3] = {uint32_t(f), g, pq ? 1u : 0u};
  if (auto st = file_->WriteAt(SeqAt(s.i) + 4, std::as_bytes(std::span(tail))); !st) return st;
  // Even once the pixels and the tail are all in.
  seqs_[size_t(s.i)] += 1;
  return writeSeq(s.i);
}

errs::Status NativeView::frameInto(std::stop_token stop, picture::Comp& comp, int64_t f) {
  comp.Into = buf;
  auto canvas = comp.Frame(std::move(stop), f);
  comp.Into = {};
  if (!canvas) return canvas.error();
  // IntoF equal to f means the frame was packed into buf while it was drawn, so packing the canvas
  // over it would be wrong.
  if (comp.IntoF == f) return {};
  if (comp.PackedF == f && comp.Packed.size() == buf.size()) {
    std::memcpy(buf.data(), comp.Packed.data(), buf.size());
    return {};
  }
  Pack(*canvas, buf);
  return {};
}

// Once joined, the task has given buf back and writes no more slots. With no task it does nothing,
// so close may follow a halt.
void NativeView::halt() {
  if (!task_.joinable()) return;
  task_.request_stop();
  task_.join();
  task_ = {};
}

void NativeView::close() {
  // The task writes through file_, so it has to end before the file goes.
  halt();
  file_.reset();
}

// An HLG project counts too, as comp asks for "pq" frames for both.
bool NativeView::pq(engine::Engine& e) const {
  if (!hdr) return false;
  const auto p = e.Project();
  return p && (p->colour_space == "rec2100_pq" || p->colour_space == "rec2100_hlg");
}

std::unique_ptr<picture::Comp> NativeView::comp(const server::Server& s,
                                                std::shared_ptr<engine::Engine> e,
                                                std::shared_ptr<const engine::Timeline> t,
                                                bool stream) const {
  picture::CompOpts o{.W = w, .H = h, .FPS = t->fps, .Dir = e->Dir(), .Stream = stream};
  const bool hdrFrames = pq(*e);
  if (hdrFrames) {
    o.HDR = "pq";
    o.Deep = true;
  }
  auto c = picture::NewComp(s, e, std::move(t), std::move(o));
  c->Pack = "rgb48le";
  c->PackRows = {PackRows, kBytesPerPixel};
  // A PQ canvas is not the decoded bytes over 255.
  if (!hdrFrames) c->Straight = OpaqueRGB48;
  return c;
}

}  // namespace tulvo::viewer
