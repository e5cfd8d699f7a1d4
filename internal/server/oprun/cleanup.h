// The runners of project.cleanup, which moves what an agent made and
// nothing uses any more into the project's trash, and project.restore,
// which brings one clean-up back.
#pragma once

#include <map>
#include <string>

#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// The clean-up runners by op name.
std::map<std::string, server::OpRunner, std::less<>> cleanupRunners();

}  // namespace tulvo::oprun
