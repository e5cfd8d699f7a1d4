// The frames of a stretch of a timeline for a render: drawn in order by
// the compositor, turned into the plan's pipe layout and handed one by one
// to the sink that feeds FFmpeg.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/jobs/plan.h"
#include "internal/server/picture/comp_opts.h"

namespace tulvo::jobs {

// Takes frame f's bytes, which it may not keep after it returns.
using FrameSink = std::function<errs::Status(int64_t f, std::span<const uint8_t> bytes)>;

// Draws the frames [first, end) with one compositor made with the options
// and hands each to the sink in order; the first error of a drawing or of
// the sink ends it, and a stop ends it cancelled.
errs::Status composeFrames(std::stop_token stop, const server::Server& s,
                           std::shared_ptr<engine::Engine> e,
                           std::shared_ptr<const engine::Timeline> t, const Plan& plan,
                           int64_t first, int64_t end, const picture::CompOpts& o,
                           const FrameSink& sink);

}  // namespace tulvo::jobs
