// A render request's parameter values as the host layer reads them: one
// line per boolean or number, the name, a tab and the value.
#pragma once

#include <string>
#include <vector>

#include "internal/gpu/wire/json_tree.h"

namespace tulvo::vst {

// The lines of the params object, its keys in byte order; values other
// than booleans and numbers give no line.
std::vector<std::string> param_lines(const gpu::JsonTree& params);

// The shortest decimal that reads back to the same double, never with an
// exponent.
std::string plain_decimal(double v);

}  // namespace tulvo::vst
