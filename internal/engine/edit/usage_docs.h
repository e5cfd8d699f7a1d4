// The usages of the command table too long for its rows, built from the
// kind tables they list.
#pragma once

#include <string>

namespace tulvo::engine {

std::string setUsage();
std::string motionUsage();
std::string transitionUsage();

}  // namespace tulvo::engine
