// The lock: every part the backend may download, with its version, archive,
// size and digest, per platform. Built in, or replaced once at start.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::runtime {

// The platform row this build reads.
inline constexpr const char* kPlatform = "linux-amd64";

struct Component {
  std::string name;
  std::string version;
  std::string min;   // the lowest installed version still accepted
  std::string file;  // the archive's name: its ending says how to unpack it
  std::string url;   // its own address; empty: the base address, "/" and file
  int64_t size = 0;
  std::string sha256;
  std::string kind;  // "agent" for agent parts
  std::vector<std::string> modes;
  std::map<std::string, std::string> bins;  // program → path in the version folder
  std::vector<std::string> path;            // folders of the version folder put on the PATH

  // Whether an installed version v may stay without fetching.
  bool accepts(std::string_view v) const;
  bool Needs(std::string_view mode) const;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("name", &Component::name),     field("version", &Component::version),
                      omitEmpty("min", &Component::min),   field("file", &Component::file),
                      omitEmpty("url", &Component::url),   field("size", &Component::size),
                      field("sha256", &Component::sha256), omitEmpty("kind", &Component::kind),
                      field("modes", &Component::modes),   field("bins", &Component::bins),
                      omitEmpty("path", &Component::path)};
  }
};

// The parts of the lock for this platform; none when the lock does not
// parse or has no such platform.
std::vector<Component> Locked();

// Makes the lock file at path the lock of this run, once it parses; on an
// error the lock is unchanged.
errs::Status UseLock(const std::string& path);

// -1, 0 or 1: fields split at "." and "-", compared as whole numbers.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace tulvo::runtime
