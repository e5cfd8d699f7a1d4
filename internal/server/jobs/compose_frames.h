// The frames of a stretch of a timeline for a render: drawn by one or
// several compositors, turned into the plan's pipe layout and handed one
// by one, in frame order, to the sink that feeds FFmpeg; or taken from the
// stretches an earlier render kept in the project's render cache.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/jobs/plan.h"
#include "internal/server/picture/comp_opts.h"

namespace tulvo::jobs {

// Takes frame f's bytes, which it may not keep after it returns. Called on
// the caller's task only, in frame order.
using FrameSink = std::function<errs::Status(int64_t f, std::span<const uint8_t> bytes)>;

// The frames the workers draw in a row between them: each of n draws
// kPartFrames / n of them (at least one) before the next takes over, so a
// clip read once for them all holds about as many frames waiting however
// many draw.
inline constexpr int64_t kPartFrames = 24;
// The most bytes of frames one part holds waiting for the sink.
inline constexpr size_t kPartBytes = size_t(512) << 20;
// The most bytes of decoded frames that the clips read once for all the
// workers of one production hold waiting for them; a clip that would pass
// it is decoded by each worker alone.
inline constexpr size_t kSharedBytes = size_t(1) << 30;

// Draws the frames [first, end) and hands each to the sink in order. With
// n of 1 or less one compositor draws them all; above 1, n workers draw
// stretches of kPartFrames / n frames by turns, each with one compositor of
// its own kept for the whole range, a clip's stream decoded once for them
// all where its frames fit kSharedBytes. The first error of a
// drawing or of the sink ends it once every worker has ended; a stop ends
// it cancelled.
errs::Status composeFrames(std::stop_token stop, const server::Server& s,
                           std::shared_ptr<engine::Engine> e,
                           std::shared_ptr<const engine::Timeline> t, const Plan& plan,
                           int64_t first, int64_t end, int n, const picture::CompOpts& o,
                           const FrameSink& sink);

struct Cached {
  int64_t reused = 0;  // frames taken from kept stretches, also when it failed
  errs::Status status;
};

// The kept file of a segment of the render cache at the options' size and
// layout, in the project folder's cache/render.
std::string KeptFile(const std::string& projectDir, const std::string& hash, const Plan& plan,
                     const picture::CompOpts& o);

// composeFrames through the project's render cache: each whole segment of
// the range kept before is decoded from its file instead of drawn, and one
// not kept yet is kept while it is drawn. A float pipe skips the cache.
Cached composeCached(std::stop_token stop, const server::Server& s,
                     std::shared_ptr<engine::Engine> e, std::shared_ptr<const engine::Timeline> t,
                     const Plan& plan, int64_t first, int64_t end, int n,
                     const picture::CompOpts& o, const FrameSink& sink);

}  // namespace tulvo::jobs
