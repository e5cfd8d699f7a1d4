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
std::vector<OpDef> mediaOps();
std::vector<OpDef> timelineOps();
std::vector<OpDef> clipOps();
std::vector<OpDef> retimeOps();
std::vector<OpDef> transformOps();
std::vector<OpDef> compositeOps();
std::vector<OpDef> gradeOps();
std::vector<OpDef> effectOps();
std::vector<OpDef> textOps();
std::vector<OpDef> motionOps();
std::vector<OpDef> photoOps();
std::vector<OpDef> templateOps();
std::vector<OpDef> audioOps();
std::vector<OpDef> trackingOps();
std::vector<OpDef> analyseOps();
std::vector<OpDef> checkOps();
std::vector<OpDef> deliverOps();
std::vector<OpDef> interchangeOps();
std::vector<OpDef> projectOps();
std::vector<OpDef> gradeServiceOps();

}  // namespace tulvo::registry
