// FFmpeg's arguments for raw pictures and sound sent by scripts: which
// file they make, and the size of one frame of the raw input.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::project {

struct Generated {
  std::vector<std::string> args;  // the input on pipe:0 and the output's codec and format
  std::string ext;                // ".png", ".mov" or ".wav"
  int64_t unit = 0;               // bytes of one picture or one sample frame
};

// The arguments for the request's parameters (kind, w, h, pix, fps, rate,
// channels, format; an absent one is left out of the map). A bad
// parameter is an invalid error whose text says what it must be.
errs::Result<Generated> GeneratedArgs(const std::map<std::string, std::string>& params);

}  // namespace tulvo::project
