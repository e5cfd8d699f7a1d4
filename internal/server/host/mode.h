// The app's mode and whether the user counts as onboarded, read from the
// data folder; someone with recent projects has used the app before. A
// change of mode reaches every open event stream.
#pragma once

#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/http/fanout.h"

namespace tulvo::server {

// "lite" or "pro": mode.json's mode when it holds one of the two, else "pro"
// with recent projects, else "lite".
std::string Mode(const Server& s);
// onboarded.json exists or the recent list is not empty.
bool Onboarded(const Server& s);

// Stores the mode ("lite" or "pro"; the caller has tested it) in mode.json,
// tells every mode subscriber and asks the runtime manager for the parts
// the mode needs. Nothing is told when the file can't be written.
errs::Status SetMode(const Server& s, const std::string& mode);
// Writes the onboarding mark, onboarded.json.
errs::Status SetOnboarded(const Server& s);

// The subscribers to the app mode. A queue holds a few modes; one that is
// full misses the new mode and is marked in the lag set, so its stream
// tells the page to read everything again.
using ModeSubs = fanout<std::string, 4>;

// The host's mode subscribers, made on first use.
ModeSubs& modeSubs(Host& h);

}  // namespace tulvo::server
