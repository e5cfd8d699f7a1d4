// The FCPXML blend mode number of each engine blend that has one.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace tulvo::interchange {

// Filled once, then only read; the engine's other blends have no entry.
const std::map<std::string, int, std::less<>>& FCPBlend();

}  // namespace tulvo::interchange
