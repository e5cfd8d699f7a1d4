// One pass of FFmpeg's loudness meter over a stretch of a timeline's mix,
// as the mix's measures and the sound checks read it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/audio/overs.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/jobs/sound_graph.h"

namespace tulvo::engine {
class Engine;
}

namespace tulvo::audiofx {

// The meter's running line, one every 0.1 s.
struct Step {
  double t = 0;   // seconds from the stretch's start
  double m = 0;   // momentary loudness, LUFS
  double pk = 0;  // the louder channel's true peak, dBFS
};

// What a pass measured; the summary's values are NaN when it lacks them,
// and a step value that can't be read is -120.
struct Meter {
  double lufs = 0;  // integrated, LUFS
  double peak = 0;  // true peak, dBFS
  double lra = 0;   // loudness range, LU
  std::vector<Step> steps;
  std::vector<std::pair<double, double>> chans;  // each step's (left, right) true peak
};

// The measurement in FFmpeg's output.
Meter readMeter(std::string_view out);

// Frame runs opened and closed as a condition starts and stops holding,
// step by step.
struct FrameRuns {
  std::vector<audio::Run> closed;
  std::optional<int64_t> open;

  void step(bool holds, int64_t at) {
    if (holds && !open) {
      open = at;
    } else if (!holds && open) {
      closed.push_back({*open, at});
      open.reset();
    }
  }
  // Every run, one still open ending at end.
  std::vector<audio::Run> endingAt(int64_t end) const {
    std::vector<audio::Run> all = closed;
    if (open) all.push_back({*open, end});
    return all;
  }
};

using Clock = std::chrono::steady_clock;

// The sound graph over [from, to) before the master limiter, keep passing
// the clips measured (all when empty), metered by one FFmpeg run that is
// stopped at the deadline.
errs::Result<Meter> measure(const server::Server& s, std::stop_token stop,
                            Clock::time_point deadline, std::shared_ptr<engine::Engine> e,
                            std::shared_ptr<const engine::Timeline> t, int64_t from, int64_t to,
                            const jobs::ClipFilter& keep);

// The measures of [from, to) at fps from the whole mix's pass, the tracks'
// rows still empty.
nlohmann::json mixAnswer(const Meter& mix, int64_t from, int64_t to, double fps);

// The quiet runs of the whole cut [0, end) at fps, each at least half a
// second; all of it when the pass has no steps.
std::vector<audio::Run> quietRuns(const Meter& mix, int64_t end, double fps);

// The rate a timeline's sound is counted at, as its graph counts it.
double rateOf(const engine::Timeline& t);

}  // namespace tulvo::audiofx
