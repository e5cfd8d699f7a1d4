// The names of the thread store's files: a conversation's file and the
// references of the pictures attached to its prompts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/server/agent/runs/records.h"

namespace tulvo::runs {

// A run's conversation: its thread, else its own id.
std::string ThreadKey(const Run& run);

// The text with every run of characters outside A-Z, a-z, 0-9, "_" and "-"
// replaced by one "_", so it can name a file.
std::string FileSafe(std::string_view s);

// The path of the thread's file in the agent folder.
std::string ThreadFile(const std::string& folder, std::string_view key);

// False for a name from outside that could leave its folder or name
// nothing: empty, holding "/", "\", NUL or "..".
bool SafeName(std::string_view name);

// The number of a run id or file name that begins with "r" and digits;
// -1 for any other.
int64_t RunNumber(std::string_view name);

// The file extension of a picture type ("jpeg" gives "jpg") and back.
std::string ExtensionOf(std::string_view type);
std::string TypeOf(std::string_view extension);

}  // namespace tulvo::runs
