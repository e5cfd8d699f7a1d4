#include "internal/engine/registry/builders.h"

namespace tulvo::registry {

std::vector<OpDef> compositeOps() { return {}; }

}  // namespace tulvo::registry
