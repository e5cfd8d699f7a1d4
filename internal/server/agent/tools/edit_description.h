// The edit tool's description: what the tool does, then every edit op of
// the registry on a line of its own, then text.add's fields.
#pragma once

#include <string>

#include "internal/engine/registry/opdef.h"

namespace tulvo::tools {

// Built from the registry as it stands at the call.
std::string EditDescription();

// The op's line in that description: its summary, or a long one cut at
// its first ":" or ";" with its kinds and where to read the rest.
std::string opLine(const registry::OpDef& op);

}  // namespace tulvo::tools
