// Where a path a caller names is read from: the gate before an op judges a
// relative path as lying under the project's folder, so the read takes it
// from there too, never from the backend's working folder.
#pragma once

#include <filesystem>
#include <string>

#include "internal/server/host/host.h"

namespace tulvo::oprun {

inline std::string inProject(const server::Server& s, const std::string& path) {
  if (path.empty() || std::filesystem::path(path).is_absolute()) return path;
  return (std::filesystem::path(s.Dir()) / path).string();
}

}  // namespace tulvo::oprun
