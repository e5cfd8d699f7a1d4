// The two requests of an update: the check of the feed's addresses for a
// newer release, and the download of its package into memory, checked
// against its signature before it is handed back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "shell/update/release.h"

namespace tulvo::shell {

inline constexpr uint64_t kManifestCap = 1 << 20;
inline constexpr uint64_t kPackageCap = uint64_t(2) << 30;

struct Feed {
  std::vector<std::string> endpoints;  // https addresses, tried in order
  std::string pubkey;                  // base64 of the minisign public key file
  std::string token;                   // the bearer credential of every request
  std::string caFile;                  // trusted certificates; empty: the system's
};

// A release newer than the running version, none when there is none, or
// the failure's text.
errs::Result<std::optional<Release>> check_update(const Feed& feed, const std::string& current);

// Told of each piece before it is kept: its length and the announced total.
using Progress = std::function<void(uint64_t piece, std::optional<uint64_t> total)>;

errs::Result<std::string> download_update(const Feed& feed, const Release& r,
                                          const Progress& progress);

}  // namespace tulvo::shell
