// Fetching Claude Code's install script and running it once its digest
// matches the one given with its address.
#pragma once

#include <string>

#include "internal/errs/error.h"
#include "internal/server/agent/setup/within.h"

namespace tulvo::setup {

// The script at url (https only), checked against sum (SHA-256, hex) and
// run with /bin/sh; output holds what it printed.
errs::Status RunInstallScript(const Within& limit, const std::string& url, const std::string& sum,
                              std::string& output);

// The SHA-256 digest of the bytes in lower-case hex.
std::string Sha256Hex(std::string_view bytes);

}  // namespace tulvo::setup
