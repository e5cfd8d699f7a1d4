// Installing a downloaded package: the signature checked again, the gzip
// tar unpacked beside the program's folder, and the two folders swapped by
// rename, so the program's folder is either the old one or the new one.
#pragma once

#include <cstdint>
#include <string>

#include "internal/errs/error.h"
#include "shell/update/pending.h"

namespace tulvo::shell {

// What the package's files may hold together once unpacked.
inline constexpr uint64_t kUnpackedCap = uint64_t(8) << 30;

// The file that marks a folder as the program's own, so the swap never
// takes a shared folder (~/.local/bin) and what else lies there.
inline constexpr char kProgramMarker[] = ".tulvo-editor-folder";

// Replaces programDir with the package's contents; the package must hold
// the program file (programName) at its top, and programDir the marker.
// The new folder keeps the old one's mode and carries the marker; the old
// folder is removed once the new one is in place.
errs::Status install_package(const PendingUpdate& update, const std::string& pubkey,
                             const std::string& programDir, const std::string& programName);

}  // namespace tulvo::shell
