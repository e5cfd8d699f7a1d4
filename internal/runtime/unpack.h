// Unpacking a part's archive so that nothing lands outside its folder:
// every path is resolved beneath the folder by the kernel, so a chain of
// links inside the archive cannot lead out of it either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::runtime {

// Far more than any part's build unpacks to, so only a bomb meets them.
inline constexpr uint64_t kUnpackedBytes = uint64_t(4) << 30;
inline constexpr uint64_t kUnpackedEntries = 200000;

// The caps of one unpacking: the bytes its files hold together and the
// entries it reads. Zero leaves a cap off.
struct Caps {
  uint64_t bytes = kUnpackedBytes;
  uint64_t entries = kUnpackedEntries;
};

// Why an unpacking failed when the archive itself is at fault rather than
// the system.
struct Refusal {
  enum class Kind { none, unsafe, tooBig, unreadable };
  Kind kind = Kind::none;
  std::string entry;  // the entry refused (unsafe), as Shown
};

// Unpacks by the ending of file: ".zip", ".tar.gz" or ".tgz", else an
// xz-compressed tar. The folder is made when missing. Entries that would
// land or link outside the folder and special files (devices, pipes,
// sockets) are refused.
errs::Status Unpack(const std::string& archive, const std::string& file, const std::string& folder,
                    const Caps& caps = {}, Refusal* refusal = nullptr);
errs::Status Unzip(const std::string& archive, const std::string& folder, const Caps& caps = {},
                   Refusal* refusal = nullptr);

// The entry's place below its folder ("\" read as "/", cleaned); empty for
// an entry to skip; an error for one that leaves the folder.
errs::Result<std::string> inside(std::string_view name);

// An entry's name fit to show: control bytes, bytes that are not UTF-8,
// backslashes and marks that turn text around escaped, and a long name cut.
std::string Shown(std::string_view name);

}  // namespace tulvo::runtime
