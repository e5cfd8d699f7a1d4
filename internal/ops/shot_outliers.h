// Shots far longer or shorter than the cut's usual one, as check findings.
#pragma once

#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::ops {

// A shot is a clip on V1 that is on and shows a source (no title, motion
// graphic or adjustment layer). With four shots or more, each one longer
// than three times the reference or shorter than a third of it is a
// "shot-length" finding, in clip order. The reference is brief seconds when
// above 0, else the median shot (the upper middle one of an even count).
std::vector<engine::Finding> ShotOutliers(const engine::Sources& sources, const engine::Timeline& t,
                                          double brief);

}  // namespace tulvo::ops
