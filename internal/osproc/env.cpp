/*
 * Builds the entries afresh on each call; an unset PATH becomes "PATH=", as a string cannot be
 * made from null.
 */
#include "internal/osproc/env.h"

#include <cstdlib>

namespace tulvo::osproc {

std::vector<std::string> ScriptBaseEnv(const std::string& folder) {
  const char* path = std::getenv("PATH");
  return {
      "PATH=" + std::string(path ? path : ""),
      "HOME=" + folder,
      "TMPDIR=" + folder,
      "TEMP=" + folder,
      "TMP=" + folder,
  };
}

}  // namespace tulvo::osproc
