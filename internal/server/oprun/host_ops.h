// The runners of the ops that act on the backend as a whole rather than
// inside one project: listing, opening and closing projects, the agent's
// runs, and the host's status.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// The host-level runners by op name.
std::map<std::string, server::OpRunner, std::less<>> appRunners();

// Whether an agent run or a script makes the call rather than the artist:
// such calls stay in their own project and replace no file.
bool agentCall(const server::OpCall& c);

// The project the call names in its project argument, else the caller's own.
errs::Result<std::shared_ptr<server::Proj>> target(const server::OpCall& c);

}  // namespace tulvo::oprun
