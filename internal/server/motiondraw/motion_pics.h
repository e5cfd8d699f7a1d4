// Drawn motion frames as float pictures, and the dither that keeps their
// 8-bit steps from banding once stretched into HDR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/text/pic.h"

namespace tulvo::motiondraw {

// A picture as straight 8-bit RGBA, rows from the top.
struct RGBA8 {
  int W = 0, H = 0;
  std::vector<uint8_t> P;
};

// The PNG's pixels; the decoder's error when it cannot be read.
errs::Result<RGBA8> ReadPNG(const std::string& path);

// The PNG as a premultiplied float picture.
errs::Result<text::Pic> MotionPicOf(const std::string& path);

// Adds to every visible pixel a noise of at most one 8-bit step that
// depends only on the pixel's place and the frame, scaled by its alpha.
void DitherPic(text::Pic& pic, int64_t frame);

}  // namespace tulvo::motiondraw
