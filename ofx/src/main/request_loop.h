// The request loop of tulvo-ofx: one JSON request per line in, one reply
// line out, until the input ends.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ofx/src/main/json.h"

namespace tulvo::ofx {

// The scan's value: the plug-in records found in the folders and the
// standard places.
Json listPlugins(const std::vector<std::string>& dirs);

// Serves request lines from in until it ends, fails to read or holds a
// line that isn't UTF-8, or until a reply can't be written; returns 0.
int serve(std::FILE* in, std::FILE* out);

}  // namespace tulvo::ofx
