// PATCH /api/app: the page changes the app's mode, marks onboarding done,
// marks hints seen and changes the app-wide settings.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/host.h"
#include "internal/server/listener.h"

namespace tulvo::server {

// Whether every id is a hint's name: a lower-case letter, then at most 31
// lower-case letters, digits or dashes. An empty list is valid.
bool validHints(const std::vector<std::string>& ids);

// Appends the ids not yet seen to hints.json in the given order and answers
// every seen id; the merged list comes back with a failed write too.
std::pair<std::vector<std::string>, errs::Status> seeHints(const std::string& dataDir,
                                                           const std::vector<std::string>& ids);

void patchApp(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
