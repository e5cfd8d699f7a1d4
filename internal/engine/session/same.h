// Whether two cuts, clips or grades are the same, for telling what an edit
// did and whether an edit over a proposal changes its cut.
#pragma once

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"

namespace tulvo::engine {

// Same JSON once the id counter and the change time are set aside.
bool sameCut(const Timeline& a, const Timeline& b);

// Every field agrees, numbers by value.
bool sameClip(const Clip& a, const Clip& b);

// Both absent, or both present with every value and the curves equal.
bool sameGrade(const Grade* a, const Grade* b);

}  // namespace tulvo::engine
