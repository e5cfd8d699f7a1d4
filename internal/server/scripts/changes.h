// What an edit into a transaction did, and what reading the proposal back
// found.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/engine/session/request.h"
#include "internal/server/host/host.h"

namespace tulvo::scripts {

// The changes block: frames gained, the clips added, removed, changed and
// moved, the first frame touched, markers, the one-line summary, with
// checks the new and resolved findings and, asked for with both timelines
// known, the OTIO patch from before to the result.
nlohmann::json changesOf(const server::Server& s, const engine::Result& r,
                         const engine::Timeline* before, bool patch);

// The verification block: the proposal's laid timeline against the edit's
// result (its length, and the clips it added or changed still there).
nlohmann::json readBackResult(const server::Server& s, const std::string& proposal,
                              const engine::Result& r);

}  // namespace tulvo::scripts
