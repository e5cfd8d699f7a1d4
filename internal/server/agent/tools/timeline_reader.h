// A timeline as the agent reads it whole: its frame, tracks and markers,
// and one row per clip with what the clip is, where it sits, what it does
// and what is said under it.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/engine/session/proposals.h"
#include "internal/server/host/host.h"

namespace tulvo::tools {

// The timeline's time code of a frame, at its rate rounded to a whole number.
std::string TimecodeOf(const engine::Timeline& t, int64_t frames);

// The full record: name, id, fps, width, height, start, frames, duration,
// revision, tracks, clips (sorted by at), markers and, with a proposal, the
// proposal laid over it.
nlohmann::json readTimeline(const server::Server& s, const engine::Timeline& t, int64_t revision,
                            const engine::Proposal* proposal);

}  // namespace tulvo::tools
