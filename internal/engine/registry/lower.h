// Lowering an edit op's call into engine commands, the reverse look-up from
// an engine command to the ops that make it, and the typed decoding build
// functions use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/edit/op.h"
#include "internal/engine/registry/opdef.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {

// The arguments with each absent or null defaulted param (not Kept) filled
// in, the default unchanged.
Args withDefaults(const std::vector<Param>& params, const Args& args);

// One command: "op" = command, the fixed fields, then each given argument
// at its param's path.
errs::Result<engine::Op> lowerFields(const std::string& command,
                                     const std::map<std::string, Value>& fixed,
                                     const std::vector<Param>& params, const Args& args);

// Places the value at a dotted path, making (or replacing with) objects on
// the way.
void setPath(nlohmann::json& object, std::string_view path, nlohmann::json value);

// A copy of the value's nested objects; other values as they are.
nlohmann::json fresh(const nlohmann::json& v);

// Op names (or "domain.*") of the edit ops that lower to the command, the
// ones setting one of the argument names first.
std::vector<std::string> OpsOfCommand(std::string_view command,
                                      const std::vector<std::string>& argNames);

// The value read as an engine record; on failure out holds what was read.
template <class T>
errs::Status decode(const nlohmann::json& v, T& out) {
  return jsonform::fromValue(v, out);
}

}  // namespace tulvo::registry
