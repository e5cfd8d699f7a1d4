// A file's change stamp: tells an unchanged file from a changed one.
#pragma once

#include <string>

namespace tulvo::project {

// "<size>-<mtime>": the size in bytes and the modification time in
// nanoseconds since the Unix epoch; empty when the file cannot be examined.
std::string StampOf(const std::string& path);

}  // namespace tulvo::project
