// A picture as an 8-bit RGBA PNG file.
#pragma once

#include <cstdint>
#include <string>

#include "internal/errs/error.h"
#include "internal/text/pic.h"

namespace tulvo::text {

// The PNG bytes of the picture with its alpha taken out of the colours,
// encoded at the fastest setting; the encoder's error when it fails.
errs::Result<std::string> PicPNG(const Pic& pic);

// The PNG bytes of w × h straight 8-bit RGBA pixels, rows from the top.
errs::Result<std::string> RGBA8PNG(const uint8_t* rgba, int w, int h);

}  // namespace tulvo::text
