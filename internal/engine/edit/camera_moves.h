// Named camera moves written onto a clip as ordinary keys and effects.
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// A direction word as a unit step: "up" (0, -1), "down" (0, 1), "left"
// (-1, 0); "right", the empty word and anything else (1, 0).
struct Step {
  double dx = 0;
  double dy = 0;
  bool operator==(const Step&) const = default;
};
Step dirXY(std::string_view dir);

// Writes the move kind over clip frames a to min(a + n, len), starting from
// wherever the clip's keys or layer put the picture at a. An amount of 0 or
// less is 1. Values the move does not name are left alone. Refuses only an
// unknown kind, before changing anything.
errs::Status motion(Clip& c, std::string_view kind, int64_t a, int64_t n, std::string_view dir,
                    double amount);

// The clip's scale, x or y at clip frame f: its keys over its layer value.
double placedAt(const Clip& c, std::string_view name, int64_t f);

}  // namespace tulvo::engine
