// Frame files as the backend writes them, for tests: made in the view
// folder under this process's name and deleted by the destructor.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/server/picture/viewer/frame_layout.h"

namespace tulvo::shell {

class TestViewFile {
 public:
  // A file whose header names w × h and slots; bytes sizes the file (the
  // length the header needs when 0).
  TestViewFile(uint32_t w, uint32_t h, uint32_t slots = 12, uint64_t bytes = 0)
      : w_(w), h_(h) {
    static std::atomic<int> n{0};
    path_ = std::string(viewer::kViewFolder) + "/" + viewer::kViewPrefix + "-test-" +
            std::to_string(::getpid()) + "-" + std::to_string(n++) + ".shm";
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot make " + path_);
    if (bytes == 0) bytes = 4096 + uint64_t(slots) * w * h * 6;
    if (::ftruncate(fd_, off_t(bytes)) != 0) throw std::runtime_error("cannot size " + path_);
    uint8_t head[64] = {};
    std::memcpy(head, viewer::kMagic, 4);
    put32(head + 4, viewer::kVersion);
    put32(head + 8, w), put32(head + 12, h);
    put32(head + 16, viewer::kRGB48);
    put32(head + 20, slots);
    put32(head + 28, uint32_t(-1));
    write(0, head, sizeof head);
  }
  ~TestViewFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  TestViewFile(const TestViewFile&) = delete;
  TestViewFile& operator=(const TestViewFile&) = delete;

  const std::string& Path() const { return path_; }

  void Write32(uint64_t at, uint32_t v) {
    uint8_t b[4];
    put32(b, v);
    write(at, b, 4);
  }
  uint32_t Read32(uint64_t at) const {
    uint8_t b[4] = {};
    if (::pread(fd_, b, 4, off_t(at)) != 4) throw std::runtime_error("cannot read " + path_);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  // A whole frame in slot i, by the backend's protocol; rgb gives each
  // pixel's three 16-bit samples.
  template <class F>
  void Put(int i, int32_t frame, uint32_t gen, F rgb, uint32_t flag = 0) {
    const uint32_t was = Read32(viewer::SeqAt(i));
    const uint32_t seq = was % 2 == 0 ? was + 1 : was + 2;  // odd while written
    Write32(viewer::SeqAt(i), seq);
    std::vector<uint8_t> px(size_t(w_) * h_ * 6);
    for (uint32_t y = 0; y < h_; ++y)
      for (uint32_t x = 0; x < w_; ++x) {
        const auto c = rgb(x, y);
        for (int k = 0; k < 3; ++k) {
          px[(size_t(y) * w_ + x) * 6 + 2 * k] = uint8_t(c[k]);
          px[(size_t(y) * w_ + x) * 6 + 2 * k + 1] = uint8_t(c[k] >> 8);
        }
      }
    write(viewer::PixelsAt(i, int(w_), int(h_)), px.data(), px.size());
    Write32(viewer::SeqAt(i) + 4, uint32_t(frame));
    Write32(viewer::SeqAt(i) + 8, gen);
    Write32(viewer::SeqAt(i) + 12, flag);
    Write32(viewer::SeqAt(i), seq + 1);
  }

 private:
  static void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
  }
  void write(uint64_t at, const void* p, size_t n) {
    if (::pwrite(fd_, p, n, off_t(at)) != ssize_t(n)) throw std::runtime_error("cannot write " + path_);
  }

  std::string path_;
  int fd_ = -1;
  uint32_t w_, h_;
};

// Seven bars, white to blue, as a picture's sample at x of w.
inline std::array<uint16_t, 3> ColourBar(uint32_t x, uint32_t w) {
  static constexpr uint16_t bars[7][3] = {{65535, 65535, 65535}, {65535, 65535, 0}, {0, 65535, 65535},
                                          {0, 65535, 0},         {65535, 0, 65535}, {65535, 0, 0},
                                          {0, 0, 65535}};
  const auto& b = bars[x * 7 / w];
  return {b[0], b[1], b[2]};
}

}  // namespace tulvo::shell
