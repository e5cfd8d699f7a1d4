// The two lists of a clip that commands replace or extend: its keyframes
// (anim) and its picture effects (fx).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Whether a value of this name may be keyed: a layer, grade or sound value,
// an effect kind (its amount) or a mask value.
bool animatable(std::string_view name);

// Replaces the keys of each named value, sorted by frame; an empty list
// removes the value. Values not given keep their keys.
errs::Status setKeys(Clip& c, const Anim& given);

// Replaces the clip's whole effect list, one effect of each kind at most;
// on a refusal the clip keeps its list.
errs::Status setFX(Clip& c, const std::vector<Effect>& given);

// Keys the engine makes itself: the value's old keys on frames a to b
// (both ends) give way to the new ones.
void putKeys(Clip& c, std::string_view name, int64_t a, int64_t b, const std::vector<Key>& keys);

// Puts the effect on the clip, overwriting the clip's effect of its kind.
void addFX(Clip& c, const Effect& e);

}  // namespace tulvo::engine
