#include "internal/engine/registry/builders.h"

namespace tulvo::registry {

std::vector<OpDef> retimeOps() { return {}; }

}  // namespace tulvo::registry
