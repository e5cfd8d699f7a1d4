// The app's mode and whether the user counts as onboarded, read from the
// data folder; someone with recent projects has used the app before.
#pragma once

#include <string>

#include "internal/server/host.h"

namespace tulvo::server {

// "lite" or "pro": mode.json's mode when it holds one of the two, else "pro"
// with recent projects, else "lite".
std::string Mode(const Server& s);
// onboarded.json exists or the recent list is not empty.
bool Onboarded(const Server& s);

}  // namespace tulvo::server
