// What a script handed back in its work folder: the data in result.json
// and the pictures it asked to show (files named shown-*).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tulvo::script {

// Sets result["data"] from result.json when that holds valid JSON, and
// returns the bytes of the shown-* files in byte order of their names: at
// most 8, each under 8 MiB, those that can't be read skipped.
std::vector<std::string> ScriptShown(const std::string& work, nlohmann::json& result);

}  // namespace tulvo::script
