// Unpacking a part's archive so that nothing lands outside its folder:
// every path is resolved beneath the folder by the kernel, so a chain of
// links inside the archive cannot lead out of it either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::runtime {

// Unpacks by the ending of file: ".zip", ".tar.gz" or ".tgz", else an
// xz-compressed tar. The folder is made when missing. A non-zero atMost
// caps the bytes the files may hold together.
errs::Status Unpack(const std::string& archive, const std::string& file, const std::string& folder,
                    uint64_t atMost = 0);
errs::Status Unzip(const std::string& archive, const std::string& folder);

// The entry's place below its folder ("\" read as "/", cleaned); empty for
// an entry to skip; an error for one that leaves the folder.
errs::Result<std::string> inside(std::string_view name);

}  // namespace tulvo::runtime
