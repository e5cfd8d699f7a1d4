// Frame requests in tests: a real shared file in a temporary folder and
// layers of plain float pictures.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/gpu/wire/records.h"

namespace tulvo::gpu::testing {

// A file of `size` bytes of 0xAB, so that bytes the helper writes, zeros
// included, stand out from those it leaves.
class SharedFile {
 public:
  explicit SharedFile(std::size_t size) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/tulvo-gpu-test-XXXXXX.shm";
    int fd = mkstemps(path_.data(), 4);
    EXPECT_GE(fd, 0) << path_;
    close(fd);
    resize(size);
  }
  ~SharedFile() { unlink(path_.c_str()); }

  const std::string& path() const { return path_; }
  // Grows or shrinks the file; new bytes are 0xAB.
  void resize(std::size_t size) {
    std::vector<std::uint8_t> now = bytes();
    now.resize(size, 0xAB);
    write(0, now, true);
  }
  template <class T>
  void put(std::uint64_t off, const std::vector<T>& values) {
    std::vector<std::uint8_t> raw(values.size() * sizeof(T));
    std::memcpy(raw.data(), values.data(), raw.size());
    write(off, raw, false);
  }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out;
    int fd = open(path_.c_str(), O_RDONLY);
    std::uint8_t chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
      out.insert(out.end(), chunk, chunk + n);
    close(fd);
    return out;
  }
  template <class T>
  std::vector<T> at(std::uint64_t off, std::size_t n) const {
    std::vector<T> out(n);
    int fd = open(path_.c_str(), O_RDONLY);
    EXPECT_EQ(pread(fd, out.data(), n * sizeof(T), static_cast<off_t>(off)),
              static_cast<ssize_t>(n * sizeof(T)))
        << "reading past the file";
    close(fd);
    return out;
  }

 private:
  void write(std::uint64_t off, const std::vector<std::uint8_t>& raw, bool truncate) {
    int fd = open(path_.c_str(), O_WRONLY | (truncate ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, raw.data(), raw.size(), static_cast<off_t>(off)),
              static_cast<ssize_t>(raw.size()));
    close(fd);
  }
  std::string path_;
};

// A W × H float picture at off placed pixel for pixel on the W × H frame.
inline wireLayer floatLayer(std::uint64_t off, std::uint32_t W, std::uint32_t H) {
  return wireLayer{.pic = {.off = off, .w = W, .h = H, .fmt = "f32"},
                   .rect = {0, 0, W, H},
                   .crop = {0, 0, 1, 1},
                   .xs = {wireXf{.w = double(W), .h = double(H), .cx = W / 2.0, .cy = H / 2.0}},
                   .af = 1};
}

// n premultiplied pixels of one colour.
inline std::vector<float> pixels(std::size_t n, std::vector<float> rgba) {
  std::vector<float> out;
  for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

// A frame's result with coverage, at `out` in the file, as premultiplied
// RGBA a pixel: the straight canvas colour times the coverage, then it.
inline std::vector<float> premultiplied(const SharedFile& shm, std::uint64_t out, std::size_t n) {
  const std::vector<float> raw = shm.at<float>(out, n * 4);
  std::vector<float> px(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    const float c = raw[n * 3 + i];
    for (std::size_t k = 0; k < 3; ++k) px[i * 4 + k] = raw[i * 3 + k] * c;
    px[i * 4 + 3] = c;
  }
  return px;
}

// The size of the test pictures.
constexpr std::uint32_t PW = 16, PH = 12;

// A premultiplied PW × PH picture of varying colour and alpha, some of it clear.
inline std::vector<float> picture() {
  std::vector<float> p;
  for (std::uint32_t y = 0; y < PH; ++y)
    for (std::uint32_t x = 0; x < PW; ++x) {
      float a = (x + y) % 5 == 0 ? 0.0f : 0.3f + 0.05f * float((x * 3 + y) % 14);
      p.insert(p.end(), {a * float(x) / PW, a * float(y) / PH, a * 0.7f, a});
    }
  return p;
}

// The same picture as 8-bit straight RGBA.
inline std::vector<std::uint8_t> straight() {
  std::vector<std::uint8_t> p;
  for (std::uint32_t y = 0; y < PH; ++y)
    for (std::uint32_t x = 0; x < PW; ++x)
      p.insert(p.end(), {std::uint8_t(x * 16), std::uint8_t(y * 21), 180,
                         std::uint8_t((x + y) % 5 == 0 ? 0 : 90 + 10 * ((x * 3 + y) % 14))});
  return p;
}

}  // namespace tulvo::gpu::testing
