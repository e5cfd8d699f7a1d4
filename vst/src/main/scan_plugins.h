// Where a scan looks for plug-ins, and the list it answers.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tulvo::vst {

// The request's folders, then TULVO_VST3_PATH's and VST3_PATH's entries,
// then (unless TULVO_VST3_ONLY is set) the system's VST3 folders and the
// user's ~/.vst3.
std::vector<std::string> search_list(const std::vector<std::string>& dirs);

// Scans the search list and answers the whole plug-in array; never fails.
nlohmann::json scan_plugins(const std::vector<std::string>& dirs);

// Appends the pieces of text between ':' separators, dropping empty ones.
void split_paths(const std::string& text, std::vector<std::string>& out);

}  // namespace tulvo::vst
