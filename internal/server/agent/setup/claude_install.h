// Fetching Claude Code's install script and running it once its digest
// matches the one given with its address.
#pragma once

#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/agent/setup/within.h"

namespace tulvo::setup {

// The script at url (https only), checked against sum (SHA-256, hex) and
// run with /bin/sh; output holds what it printed.
errs::Status RunInstallScript(const Within& limit, const std::string& url, const std::string& sum,
                              std::string& output);

// The npm package Claude Code is published as.
inline constexpr std::string_view kClaudePackage = "@anthropic-ai/claude-code";

// Where the app installs Claude Code from npm: a folder of the app's own,
// whose bin holds the claude program.
std::string ClaudeFolder(const std::string& appFolder);

// Claude Code from the npm registry (npm's own when registry is empty),
// installed with the npm on the PATH into folder; npm checks the package's
// integrity. output holds what npm printed.
errs::Status InstallFromNpm(const Within& limit, const std::string& folder,
                            const std::string& registry, std::string& output);

// The SHA-256 digest of the bytes in lower-case hex.
std::string Sha256Hex(std::string_view bytes);

}  // namespace tulvo::setup
