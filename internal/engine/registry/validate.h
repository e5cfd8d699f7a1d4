// Checking an op call's arguments against its params, and the suggestions
// that answer a wrong field or op name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/registry/opdef.h"

namespace tulvo::registry {

// One argument's value against its param; the value may be nested objects
// that are validated (and repaired) in place.
std::optional<OpError> checkValue(const std::string& op, nlohmann::json& value, const Param& p);

// "%.4f" without trailing zeros or point: 1, 0.5, -20, 0.
std::string trimNum(double v);

// ". Did you mean a or b?" for up to three close names, else "".
std::string nearest(std::string_view word, const std::vector<std::string>& names);

// The edit distance over code points.
std::size_t lev(std::string_view a, std::string_view b);

// The error for an op name that is not registered.
OpError UnknownOp(std::string_view name, const std::vector<std::string>& argNames);

}  // namespace tulvo::registry
