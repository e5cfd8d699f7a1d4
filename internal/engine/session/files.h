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

// Makes the folder and any missing parents with the mode; existing ones
// are fine.
errs::Status makeDirs(const std::string& dir, mode_t mode);

// The whole file.
errs::Result<std::string> read(const std::string& path);

// True when something is at the path.
bool exists(const std::string& path);

// The names in a folder (files and folders, no "." or ".."), sorted in byte
// order; empty when the folder cannot be listed.
std::vector<std::string> names(const std::string& dir);

// Removes a file; a missing file is no error.
errs::Status remove(const std::string& path);

// Removes a folder with everything in it; a missing folder is no error.
errs::Status removeAll(const std::string& dir);

// Appends the bytes to the file in one write, making it with the mode when
// missing.
errs::Status append(const std::string& path, const std::string& bytes, mode_t mode);

// The UTC time as 20250301T093000Z, the suffix of files set aside.
std::string stamp(std::chrono::system_clock::time_point t);

// True for a name the safe-file writer gives its temporary files for the
// target name: "." + target + "." + digits + ".tmp".
bool temporaryOf(const std::string& name, const std::string& target);
// The target of such a temporary name, or empty.
std::string temporaryTarget(const std::string& name);

}  // namespace tulvo::engine::files
