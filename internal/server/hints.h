// The hints the user has seen, from the data folder's hints.json.
#pragma once

#include <string>
#include <vector>

namespace tulvo::server {

// The ids in the order first seen; empty when none or unreadable.
std::vector<std::string> ReadHints(const std::string& dataDir);

}  // namespace tulvo::server
