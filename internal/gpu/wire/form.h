// The plane layout of a raw YUV frame as FFmpeg writes it: the backend's
// description of a decoded frame and the "yuv" member of a GPU picture.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "internal/jsonform/record.h"

namespace tulvo::gpu {

struct Form {
  std::uint32_t W = 0, H = 0;  // the luma plane's size; not sent (the picture carries it)
  std::uint32_t bytes = 0;     // 1, or 2 for little-endian 16-bit samples
  std::uint32_t depth = 0;     // bits a sample
  bool high = false;           // a 16-bit sample holds its value in the high bits
  std::uint32_t sx = 0, sy = 0;  // chroma subsampling as powers of two
  bool semi = false;             // Cb and Cr interleaved in plane 1
  bool alpha = false;            // plane 3 holds alpha at luma size
  bool full = false;             // full-range samples, else video range
  double kr = 0, kb = 0;         // luma weights of red and blue
  std::array<std::uint32_t, 4> off{};     // Y, Cb (or CbCr), Cr, alpha
  std::array<std::uint32_t, 4> stride{};  // bytes a row, 0 for a missing plane
  std::uint64_t size = 0;                 // bytes of the whole frame

  // The integer value of component c of pixel (x, y) of plane p (plane 1
  // with component 1 is the Cr plane unless Cb and Cr are interleaved).
  float sample(std::span<const std::uint8_t> raw, int plane, int x, int y, int c) const;
  // Chroma component c (0 Cb, 1 Cr) at luma pixel (x, y), interpolated:
  // co-sited with the even luma columns, centred between luma rows when
  // the rows are subsampled.
  float chroma(std::span<const std::uint8_t> raw, int x, int y, int c) const;

  friend bool operator==(const Form&, const Form&) = default;

  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("bytes", &Form::bytes), field("depth", &Form::depth),
                      field("high", &Form::high),   field("sx", &Form::sx),
                      field("sy", &Form::sy),       field("semi", &Form::semi),
                      field("alpha", &Form::alpha), field("full", &Form::full),
                      field("kr", &Form::kr),       field("kb", &Form::kb),
                      field("off", &Form::off),     field("stride", &Form::stride),
                      field("size", &Form::size)};
  }
};

// The layout of an FFmpeg pixel format at w × h with the named YUV matrix,
// and whether the format is one the GPU path reads. An unknown format gives
// false and a Form holding only W, H, full, kr and kb.
std::pair<Form, bool> FormOf(std::string_view pix, std::uint32_t w, std::uint32_t h,
                             std::string_view matrix, bool full);

}  // namespace tulvo::gpu
