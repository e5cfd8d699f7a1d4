// A picture as an 8-bit RGBA PNG file.
#pragma once

#include <string>

#include "internal/errs/error.h"
#include "internal/text/pic.h"

namespace tulvo::text {

// The PNG bytes of the picture with its alpha taken out of the colours,
// encoded at the fastest setting; the encoder's error when it fails.
errs::Result<std::string> PicPNG(const Pic& pic);

}  // namespace tulvo::text
