// Reading the embedded set of starters, script libraries and fonts as one
// read-only tree of files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/motion/files_data.h"

namespace tulvo::motion {

// Every file of the set in byte order of its path.
const std::vector<EmbeddedFile>& EmbeddedSet();

// The bytes of the file at that path in the set, or nothing.
std::optional<std::string_view> EmbeddedBytes(std::string_view path);

// The names of the entries directly inside the folder (files and folders,
// each once), in byte order.
std::vector<std::string> EmbeddedEntries(std::string_view folder);

}  // namespace tulvo::motion
