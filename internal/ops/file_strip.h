// A strip of frames cut evenly through a rendered file, for an answer that
// shows what was delivered.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "internal/errs/error.h"

namespace tulvo::ops {

// The file's length in seconds as ffprobe reads it; "no length" for a file
// without a readable one above 0.
errs::Result<double> probeDuration(std::stop_token stop, const std::string& file);

// n frames evenly through the file side by side in one JPEG width pixels
// wide, each width / n wide with an even height that keeps the picture's
// shape.
errs::Result<std::string> FileStrip(std::stop_token stop, const std::string& file, int64_t n,
                                    int64_t width);

}  // namespace tulvo::ops
