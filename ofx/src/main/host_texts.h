// The two texts the loop hands the host layer: the folders a scan searches
// and a render's parameter text.
#pragma once

#include <string>
#include <vector>

#include "ofx/src/main/json.h"

namespace tulvo::ofx {

// The request's entries, then TULVO_OFX_PATH's and OFX_PLUGIN_PATH's (split
// at ':'), then the standard folder.
std::vector<std::string> pluginFolders(const std::vector<std::string>& dirs);

// One line per member, in ascending byte order of the names: the name, a
// TAB, then the value ("s" and a TAB before a text).
std::string paramText(const Json& params);

}  // namespace tulvo::ofx
