// Keyed values: the six eases and a value read between its keys, and the
// keyed amount of a clip's effects.
#pragma once

#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"

namespace tulvo::engine {

// The eased part of the way from one key to the next at t (clamped to 0..1);
// 0 at t = 0 and 1 at t = 1 for every name. Unknown names are linear.
double Ease(std::string_view name, double t);

// The keyed value at clip frame f; base without keys. Outside the keys the
// nearest key holds; the left key's ease shapes each segment, and two keys
// on one frame make a jump to the later one.
double Value(const std::vector<Key>& keys, double f, double base);

// The clip's first effect of the kind, inside the clip; null if none.
Effect* EffectOf(Clip& c, std::string_view kind);
const Effect* EffectOf(const Clip& c, std::string_view kind);

// The effect's amount at clip frame f, keyed under its kind.
double Amount(const Clip& c, const Effect& e, double f);

// True when the placement keys move the picture, or it shakes.
bool Moving(const Clip& c);

}  // namespace tulvo::engine
