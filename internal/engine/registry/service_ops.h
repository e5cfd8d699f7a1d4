// What the builders of the service-run ops share.
#pragma once

#include <vector>

#include "internal/engine/registry/opdef.h"

namespace tulvo::registry {

// The record range from, to of the ops that read a stretch of the cut; one
// list, since nothing changes it.
const std::vector<Param>& recordRange();

}  // namespace tulvo::registry
