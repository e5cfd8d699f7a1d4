// A picture as a baseline JPEG file.
#pragma once

#include <cstdint>
#include <string>

#include "internal/errs/error.h"

namespace tulvo::text {

// The JPEG bytes of w × h straight 8-bit RGBA pixels, rows from the top,
// at the quality (1 to 100); alpha is left out.
errs::Result<std::string> RGBA8JPEG(const uint8_t* rgba, int w, int h, int quality);

}  // namespace tulvo::text
