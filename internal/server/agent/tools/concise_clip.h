// The compact clip record the agent reads by default: where the clip is,
// what it plays, and which looks and moves it has, by name only.
#pragma once

#include <nlohmann/json.hpp>

namespace tulvo::tools {

// From a row of readTimeline.
nlohmann::json ConciseClip(const nlohmann::json& full);

}  // namespace tulvo::tools
