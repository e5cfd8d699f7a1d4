// What the tests of FFmpeg runs look at: the ffmpeg processes still running
// whose command line names a marker (a test's own temp folder).
#pragma once

#include <string>

#include "internal/testdir/processes.h"

namespace tulvo::project {

inline bool ffmpegRunsWith(const std::string& marker) {
  for (const auto& p : testdir::Processes())
    if (p.cmdline.starts_with("ffmpeg") && p.cmdline.find(marker) != std::string::npos)
      return true;
  return false;
}

}  // namespace tulvo::project
