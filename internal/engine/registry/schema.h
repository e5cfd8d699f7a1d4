// The edit ops as JSON Schema, and how each op's effect carries into the
// interchange formats.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/engine/registry/opdef.h"

namespace tulvo::registry {

// The schema of one param's value.
nlohmann::json paramSchema(const Param& p);

// The schema of one edit op of a batch (each carrying a reason), over
// every edit op of the registry.
nlohmann::json EditSchema();

// The notes for "otio", "fcpxml", "edl" and "aaf" of an effect kind; "-"
// for each with a kind outside the table.
std::map<std::string, std::string> interchangeOf(std::string_view kind);

}  // namespace tulvo::registry
