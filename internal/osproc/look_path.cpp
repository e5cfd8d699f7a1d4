/*
 * Walks PATH from left to right, cutting one entry off rest in each round, and returns at the
 * first match or after the last entry.
 */
#include "internal/osproc/look_path.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tulvo::osproc {

namespace fs = std::filesystem;

std::string LookPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return "";
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // An empty entry means the working folder: "/a::/b" searches /a, then ".", then /b.
    const std::string dir(entry.empty() ? std::string_view(".") : entry);
    fs::path candidate = fs::path(dir) / name;
    std::error_code ec;
    // Folders often have the execute bit too, so access alone would accept them.
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
      fs::path abs = fs::absolute(candidate, ec);
      return ec ? candidate.string() : abs.string();
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace tulvo::osproc
