#include "internal/engine/registry/builders.h"

namespace tulvo::registry {

std::vector<OpDef> clipOps() { return {}; }

}  // namespace tulvo::registry
