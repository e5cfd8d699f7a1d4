// A raw YUV frame turned into a float picture on the CPU, with the same
// arithmetic as the GPU helper's decoding kernel, so a frame looks the same
// whichever side decodes it.
#pragma once

#include <cstdint>
#include <vector>

#include "internal/gpu/wire/form.h"
#include "internal/text/pic.h"

namespace tulvo::gpu {

// A raw frame as the decoder read it, with its plane layout.
struct YUV {
  std::vector<std::uint8_t> Raw;  // at least Form.size bytes
  gpu::Form Form;
};

// Converts the frame into pic, which the caller has sized to its W × H
// pixels: premultiplied RGBA, colours clamped to 0..1 before the alpha.
void ToPic(const YUV& frame, text::Pic& pic);

}  // namespace tulvo::gpu
