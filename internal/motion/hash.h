// Names for what a composition draws: a content hash of its folder, a short
// key of any values, and the files of drawn frames. Drawn frames stay on
// disk under these names while nothing that shapes them changes.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"

namespace tulvo::motion {

// 40 lower-case hex digits over the folder's files' relative paths and
// bytes; the folder's own name and place, modification times and files and
// folders whose names begin with "." do not enter it. A file is digested
// again only when its size or modification time changed.
errs::Result<std::string> Hash(const std::string& dir);

// 24 lower-case hex digits of the list's compact JSON (object keys sorted),
// the same in every run.
std::string Key(const nlohmann::json& values);

// The drawn frame's file in a drawing folder: dir/000007.png.
std::string Frame(const std::string& dir, int64_t frame);

}  // namespace tulvo::motion
