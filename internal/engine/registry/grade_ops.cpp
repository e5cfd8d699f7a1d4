#include "internal/engine/registry/builders.h"

namespace tulvo::registry {

std::vector<OpDef> gradeOps() { return {}; }

}  // namespace tulvo::registry
