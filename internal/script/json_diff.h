// The JSON Patch that turns one decoded JSON value into another, used to
// show what an edit did to a timeline's interchange form.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/script/records.h"

namespace tulvo::script {

// Appends to out the operations that turn a into b, below path ("" for the
// root). Object keys are visited in byte order; surplus array elements of
// b are added in ascending order and those of a removed from the last down.
// Numbers compare by value, so 1 and 1.0 are equal.
void JSONDiff(const nlohmann::json& a, const nlohmann::json& b, const std::string& path,
              std::vector<PatchOp>& out);

// The key as one JSON Pointer step: "~" as "~0", then "/" as "~1".
std::string PointerKey(const std::string& key);

}  // namespace tulvo::script
