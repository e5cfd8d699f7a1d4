// The runners of the ops that act on the backend as a whole rather than
// inside one project: listing, opening and closing projects, the agent's
// runs, and the host's status.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/opcall.h"

namespace tulvo::oprun {

// The host-level runners by op name. host.restart has none: a restart must
// pause every project's work and hand the port over through the process's
// own exit, neither of which this backend can do from an op yet.
std::map<std::string, server::OpRunner, std::less<>> appRunners();

// Whether the registry knows the op and its permission is exactly "app".
bool hostOp(std::string_view name);

// The project the call names in its project argument, else the caller's own.
errs::Result<std::shared_ptr<server::Proj>> target(const server::OpCall& c);

}  // namespace tulvo::oprun
