// What an agent is told of a source's movement: the strongest moments, the
// source's own shot changes and, over a short range, the movement every
// half second.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::motions {

// The reading of the source from frame `from` to `to` (frames at rate from
// its start; to ≤ 0 is its end) with at most top highlights (below 1: 24):
// src, from, to, highlights, cuts, note, and steps for a range of 60 s or
// less.
errs::Result<nlohmann::json> MotionRead(const server::Server& s, std::string_view sourceID,
                                        int64_t from, int64_t to, int64_t top, double rate);

}  // namespace tulvo::motions
