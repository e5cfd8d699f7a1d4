// Replacing small state files so that a crash, a power cut or a reader at
// the wrong moment only ever sees the old file or the new one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::safefile {

// Replaces the file at path with exactly bytes and sets its permission bits
// to mode (0600 for private files, 0644 for the rest), through a temporary
// file in the same folder and a rename. On failure the target is as it was
// and no temporary file is left. Does not create folders.
errs::Status Write(const std::string& path, std::string_view bytes, mode_t mode);

// rename(2)'s shape: 0, or -1 with errno set.
using RenameFunc = std::function<int(const char* from, const char* to)>;

// Write with the renames going through rename, so tests can make them fail.
errs::Status Write(const std::string& path, std::string_view bytes, mode_t mode,
                   const RenameFunc& rename);

}  // namespace tulvo::safefile
