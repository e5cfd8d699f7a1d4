#include "internal/server/picture/viewer/native_view.h"

#include <array>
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
  const int i = next_;
  next_ = (i + 1) % kSlots;
  auto word = [](uint32_t v) {
    std::array<uint8_t, 4> b{};
    for (int k = 0; k < 4; ++k) b[size_t(k)] = uint8_t(v >> (8 * k));
    return b;
  };
  // The slot stays odd in seqs_ until it is whole, so a failed write
  // leaves the next one starting from an odd word too.
  seqs_[size_t(i)] = OddAfter(seqs_[size_t(i)]);
  if (auto st = file_->WriteAt(SeqAt(i), bytesOf(word(seqs_[size_t(i)]))); !st) return st;
  if (auto st = file_->WriteAt(PixelsAt(i, w, h), bytesOf(pixels)); !st) return st;
  const uint32_t even = seqs_[size_t(i)] + 1;
  std::array<uint8_t, 12> tail{};
  const auto fw = word(uint32_t(f)), gw = word(g), pw = word(pq ? 1 : 0);
  std::memcpy(&tail[0], fw.data(), 4);
  std::memcpy(&tail[4], gw.data(), 4);
  std::memcpy(&tail[8], pw.data(), 4);
  if (auto st = file_->WriteAt(SeqAt(i) + 4, bytesOf(tail)); !st) return st;
  if (auto st = file_->WriteAt(SeqAt(i), bytesOf(word(even))); !st) return st;
  seqs_[size_t(i)] = even;
  return {};
}

errs::Status NativeView::frameInto(std::stop_token stop, picture::Comp& comp, int64_t f) {
  auto canvas = comp.Frame(std::move(stop), f);
  if (!canvas) return canvas.error();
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
  if (pq(*e)) {
    o.HDR = "pq";
    o.Deep = true;
  }
  auto c = picture::NewComp(s, e, std::move(t), std::move(o));
  c->Pack = "rgb48le";
  return c;
}

}  // namespace tulvo::viewer
