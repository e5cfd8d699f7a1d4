// The domain builders, each giving its domain's ops in a fixed order, and
// the order in which start-up registers them.
#pragma once

#include <vector>

#include "internal/engine/registry/opdef.h"

namespace tulvo::registry {

using Builder = std::vector<OpDef> (*)();

// The builders in registration order.
const std::vector<Builder>& builders();

std::vector<OpDef> appOps();
std::vector<OpDef> timelineOps();
std::vector<OpDef> clipOps();
std::vector<OpDef> retimeOps();
std::vector<OpDef> transformOps();
std::vector<OpDef> compositeOps();
std::vector<OpDef> gradeOps();
std::vector<OpDef> trackingOps();

}  // namespace tulvo::registry
