// A timeline's mix measured before the master limiter that renders add:
// its loudness, true peak and range, each sound track's, where the limiter
// will work and where the sound drops away (MixGet), and the review
// findings of the whole cut's sound (SoundChecks).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/audio/overs.h"
#include "internal/engine/checks/checks.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::engine {
class Engine;
}

namespace tulvo::audiofx {

// How long one call may measure for, all its FFmpeg runs together.
inline constexpr std::chrono::seconds MixTime{300};

// The measures of the record frames [from, to): from, to, lufs, true_peak,
// lra, tracks, over_limit, quiet, loudness (every half second) and note;
// a value below -69 or missing reads "silent". Fails on the first run that
// fails, or when limit has passed.
errs::Result<nlohmann::json> MixGet(const server::Server& s, std::shared_ptr<engine::Engine> e,
                                    std::shared_ptr<const engine::Timeline> t, int64_t from,
                                    int64_t to, std::chrono::nanoseconds limit = MixTime);

// The findings of the whole timeline's mix: mostly silent, dead air, one
// channel much louder; none for a timeline without length, which runs no
// FFmpeg. The one measurement gets limit, so a stuck FFmpeg can't hold
// the checks.
errs::Result<std::vector<engine::Finding>> SoundChecks(const server::Server& s,
                                                       std::shared_ptr<engine::Engine> e,
                                                       std::shared_ptr<const engine::Timeline> t,
                                                       std::chrono::nanoseconds limit = MixTime);

// The findings from a measurement already made: the quiet runs, each at
// least half a second, and the (left, right) true peak of every step.
std::vector<engine::Finding> SoundFindings(const engine::Timeline& t,
                                           const std::vector<audio::Run>& quiet,
                                           const std::vector<std::pair<double, double>>& chans);

}  // namespace tulvo::audiofx
