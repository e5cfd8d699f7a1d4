// Timeline canvases made into the pictures the page is sent: 8-bit RGBA
// scaled with a Catmull-Rom filter into JPEG, and 16-bit RGBA into PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::projects {

// An 8-bit RGBA picture, rows from the top.
struct RGBA8 {
  int W = 0, H = 0;
  std::vector<uint8_t> P;
};

// A float RGB canvas (w × h × 3) as 8-bit RGBA: each channel value × 255 +
// 0.5, held within 0..255 and truncated; alpha opaque.
RGBA8 CanvasRGBA8(const float* rgb, int w, int h);
// The same at 16 bits: value × 65535 + 0.5 within 0..65535.
std::vector<uint16_t> CanvasRGBA16(const float* rgb, int w, int h);

// The whole picture, or the crop's rectangle of it (its corner as given,
// its size at least a hundredth and within the picture from that corner;
// what lies outside the picture reads as transparent black), scaled with a
// Catmull-Rom filter to the width and a height in proportion, at least 2.
errs::Result<RGBA8> ScaleTo(const RGBA8& pic, int width, const std::optional<server::Crop>& crop);

// Baseline JPEG of the picture at the quality (1 to 100).
errs::Result<std::string> EncodeJPEG(const RGBA8& pic, int quality);
// PNG of 16-bit RGBA samples with the encoder's fastest compression.
errs::Result<std::string> EncodePNG16(const std::vector<uint16_t>& rgba, int w, int h);

}  // namespace tulvo::projects
