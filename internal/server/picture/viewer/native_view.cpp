#include "internal/server/picture/viewer/native_view.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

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
  map_.emplace(*file_);
  if (auto st = map_->Reserve(FileSize(w, h)); !st) {
    map_.reset();
    return st;
  }
  return writeHeader();
}

errs::Status NativeView::writeHeader() {
  std::array<uint8_t, 64> head{};
  Header(head, w, h, gen);
  return file_->WriteAt(0, bytesOf(head));
}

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
  std::memcpy(s->pixels.data(), pixels.data(), std::min(pixels.size(), s->pixels.size()));
  seal(*s, f, g, pq);
  return {};
}

// The shell reads the slot's sequence word as its lock: a 4-byte aligned
// word in the mapping, stored whole.
std::atomic_ref<uint32_t> NativeView::seqWord(int i) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(map_->Bytes().data() + SeqAt(i)));
}

errs::Result<NativeView::Slot> NativeView::open() {
  if (!map_) return errs::Error("the frame file of viewer " + id + " is not mapped");
  const int i = next_;
  next_ = (i + 1) % kSlots;
  seqs_[size_t(i)] = OddAfter(seqs_[size_t(i)]);
  // Odd before any pixel changes: the fence keeps the stores that follow
  // from being seen ahead of it.
  seqWord(i).store(seqs_[size_t(i)], std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  auto* base = reinterpret_cast<uint8_t*>(map_->Bytes().data());
  return Slot{i, std::span(base + PixelsAt(i, w, h), FrameBytes(w, h))};
}

void NativeView::seal(const Slot& s, int64_t f, uint32_t g, bool pq) {
  static_assert(std::endian::native == std::endian::little, "words are stored as they lie");
  const uint32_t tail[3] = {uint32_t(f), g, pq ? 1u : 0u};
  std::memcpy(reinterpret_cast<uint8_t*>(map_->Bytes().data()) + SeqAt(s.i) + 4, tail, sizeof tail);
  // Even once the pixels and the tail are all in.
  seqs_[size_t(s.i)] += 1;
  seqWord(s.i).store(seqs_[size_t(s.i)], std::memory_order_release);
}

errs::Status NativeView::frameInto(std::stop_token stop, picture::Comp& comp, int64_t f) {
  comp.Into = buf;
  auto canvas = comp.Frame(std::move(stop), f);
  comp.Into = {};
  if (!canvas) return canvas.error();
  if (comp.IntoF == f) return {};
  if (comp.PackedF == f && comp.Packed.size() == buf.size()) {
    std::memcpy(buf.data(), comp.Packed.data(), buf.size());
    return {};
  }
  Pack(*canvas, buf);
  return {};
}

void NativeView::halt() {
  if (!task_.joinable()) return;
  task_.request_stop();
  task_.join();
  task_ = {};
}

void NativeView::close() {
  halt();
  map_.reset();
  file_.reset();
}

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
