// Where exports land and how their files are written: the user's
// Downloads folder for an export without a path, a name claimed there
// before it is written, and every file through a temporary one and a
// rename so no reader sees half of it.
#pragma once

#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::exchange {

// XDG_DOWNLOAD_DIR when it is a full path, else Downloads in the home
// folder, else the project's "exports" folder.
std::string DownloadsFolder(const server::Server& s);

// Creates "base.ext" in the folder, else "base (2).ext", "base (3).ext", …,
// whichever nothing holds yet, empty and exclusively, so an export beside
// it at the same moment takes the next one. The path made.
errs::Result<std::string> ClaimFree(const std::string& folder, const std::string& base,
                                    const std::string& ext);

// Puts bytes at path (0644). Without replace, anything already there stays
// and the write fails as a conflict.
errs::Status WriteExport(const std::string& path, std::string_view bytes, bool replace);

}  // namespace tulvo::exchange
