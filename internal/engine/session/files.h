// Small file-system steps of the engine's folder work, each answering an
// error value that carries the system's reason.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::engine::files {

// True for an id fit to name a file: 1 to 64 ASCII letters, digits, "_"
// and "-".
bool validID(const std::string& id);

// True when something is at the path.
bool exists(const std::string& path);

// The names in a folder (files and folders, no "." or ".."), sorted in byte
// order; empty when the folder cannot be listed.
std::vector<std::string> names(const std::string& dir);

// Removes a file; a missing file is no error.
errs::Status remove(const std::string& path);

// Removes a folder with everything in it; a missing folder is no error.
errs::Status removeAll(const std::string& dir);

// The UTC time as 20250301T093000Z, the suffix of files set aside.
std::string stamp(std::chrono::system_clock::time_point t);

}  // namespace tulvo::engine::files
