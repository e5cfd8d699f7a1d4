// The runtime parts manager at start-up: the lock from -runtime-lock, and
// the manager itself, when there is a runtime folder, the app's settings
// do not ask for the machine's own tools and the lock has parts here.
#pragma once

#include <string>

#include "cmd/tulvo-backend/flags.h"
#include "internal/server/host/host.h"

namespace tulvo::backend {

// Sets h.Rt (and h.Node to "node" when the manager has Node and no agent
// command was given); stops the process on a lock that cannot be read.
void startRuntime(const Flags& flags, server::Host& h);

// Asks the manager for the parts the mode needs.
void getModeParts(server::Host& h, const std::string& mode);

}  // namespace tulvo::backend
