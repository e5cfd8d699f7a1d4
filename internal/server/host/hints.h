// The hints the user has seen, kept in the data folder's hints.json.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::server {

// The ids in the order first seen; empty when none or unreadable.
std::vector<std::string> ReadHints(const std::string& dataDir);

// Whether every id is a hint's name: a lower-case letter, then at most 31
// lower-case letters, digits or dashes. An empty list is valid.
bool validHints(const std::vector<std::string>& ids);

// Appends the ids not yet seen to hints.json in the given order and answers
// every seen id; the merged list comes back with a failed write too.
std::pair<std::vector<std::string>, errs::Status> seeHints(const std::string& dataDir,
                                                           const std::vector<std::string>& ids);

}  // namespace tulvo::server
