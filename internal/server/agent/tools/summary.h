// A timeline's shape in a few hundred bytes, for agents and scripts: its
// frame, length, tracks, the shots and cuts of V1, titles, adjustment
// layers, free-standing sound, markers and how many checks it fails.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/engine/session/proposals.h"
#include "internal/server/host/host.h"

namespace tulvo::tools {

// Never fails; a proposal laid over the timeline adds its status and batches.
nlohmann::json Summarize(const server::Server& s, const engine::Timeline& t, int64_t revision,
                         const engine::Proposal* proposal);

}  // namespace tulvo::tools
