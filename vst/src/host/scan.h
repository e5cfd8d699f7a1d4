// The scan: module files and bundles found by name in a few levels of
// folders, each module loaded once and its audio-effect classes described
// into the plug-in list.
#pragma once

#include <string>
#include <vector>

#include "vst/vst3_abi.h"

namespace tulvo::vst {

bool looks_like_plugin(const std::string& path);
void walk_folder(const std::string& folder, int depth, std::vector<std::string>& candidates);
// Scans the paths, appending to the plug-in list what it does not hold yet.
void find_plugins(const std::vector<std::string>& paths);

// A fixed text field up to its first zero byte or max, trailing spaces cut.
std::string trimmed_text(const char* field, std::size_t max);
// "vst3:" and the class id's four words in upper-case hex.
std::string plugin_id(const vst3::int8* cid);

}  // namespace tulvo::vst
