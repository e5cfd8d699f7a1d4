#include "internal/engine/registry/builders.h"

namespace tulvo::registry {

std::vector<OpDef> appOps() { return {}; }

}  // namespace tulvo::registry
