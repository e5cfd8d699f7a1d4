// Opening a project's or the host's own files without hanging on a named
// pipe or reading from a device that sits in a file's place.
#pragma once

#include <sys/types.h>

#include <string>

#include "internal/errs/error.h"

namespace tulvo::safefile {

// Opens the regular file at path with open(2)'s flags and mode, adding
// O_CLOEXEC, O_NOCTTY and O_NONBLOCK, so that no named pipe can make the
// call wait. Anything else in the file's place (a folder, a pipe, a device,
// a socket, or a link to one) is refused; a device is refused before it is
// opened. The descriptor is the caller's to close.
errs::Result<int> Open(const std::string& path, int flags, mode_t mode = 0);

}  // namespace tulvo::safefile
