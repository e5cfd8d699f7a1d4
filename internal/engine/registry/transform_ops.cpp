#include "internal/engine/registry/builders.h"

namespace tulvo::registry {

std::vector<OpDef> transformOps() { return {}; }

}  // namespace tulvo::registry
