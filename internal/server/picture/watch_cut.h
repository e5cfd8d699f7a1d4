// The cut played small as a render puts it together, for an agent that
// cannot watch video: where the picture stands still or goes black, how
// much it moves, how the movement carries across each cut, and the text
// burned into its shots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::picture {

// Told the frames done, the range's length and what is under way; a
// caller's progress as it takes it.
using WatchProgress = std::function<void(double done, double total, const std::string&)>;

// The record frames strictly between lo and hi where a clip of a video
// track starts (a switched-off track counts, a switched-off clip, a title,
// a motion clip or an adjustment clip does not): the cuts, each once, in
// order.
std::vector<int64_t> PictureCuts(const engine::Timeline& t, int64_t lo, int64_t hi);

// Watches record frames [from, to) of t: from, to, still, still_share,
// black, motion, cuts, burnt_in and note. All of it within ten minutes.
errs::Result<nlohmann::json> WatchCut(const server::Server& s, std::shared_ptr<engine::Engine> e,
                                      std::shared_ptr<const engine::Timeline> t, int64_t from,
                                      int64_t to, const WatchProgress& progress);

}  // namespace tulvo::picture
