// Walking a composition's folder in a fixed order: entries of each folder
// in byte order of their names, a folder's contents when it is reached.
#pragma once

#include <functional>
#include <string>

#include "internal/errs/error.h"

namespace tulvo::motion {

enum class EntryKind { folder, file, other };  // other: links, devices, pipes

struct WalkEntry {
  std::string rel;   // path under the walked folder with '/' separators
  std::string path;  // the full path
  std::string name;  // the last part of rel
  EntryKind kind = EntryKind::other;
};

// What a visit answers: go on, skip the folder's contents, or stop with
// the error.
struct Visit {
  bool skip = false;
  errs::Status status;
};

// Visits every entry under root (not root itself). A folder that cannot be
// listed ends the walk with its error, or is passed over when passOver is
// set; so is root.
errs::Status Walk(const std::string& root, bool passOver,
                  const std::function<Visit(const WalkEntry&)>& visit);

// True when a path under a composition lies in its lib folder, where the
// library copies go: those are never read for names.
bool UnderLib(const std::string& rel);

}  // namespace tulvo::motion
