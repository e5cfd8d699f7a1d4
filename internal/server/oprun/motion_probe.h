// Reading a composition once through the motion renderer, under a time
// limit of its own, and what its answer warns of.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/motion/render/renderer.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// A stop that comes by itself once the time is up, whatever the caller
// does meanwhile; released when it goes.
class Deadline {
 public:
  explicit Deadline(std::chrono::nanoseconds limit);
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  std::jthread timer_;
};

// How long a composition's reading (and its sound's placing) may take.
inline constexpr std::chrono::seconds motionReadLimit{300};

// The drawing spec of the motion record on the timeline for frames frames,
// with no picture inputs: the page at 1080 on its short side, its declared
// defaults under the record's params.
errs::Result<motionrender::Spec> probeSpec(const server::Server& s, const engine::Timeline& tl,
                                           const engine::Motion& m, int64_t frames);

// The renderer's probe of the composition.
errs::Result<motionrender::MotionResult> probeMotion(const server::Server& s, std::stop_token stop,
                                                     const engine::Timeline& tl,
                                                     const engine::Motion& m, int64_t frames);

// The page's errors, its missing files, its refused requests and its notes.
std::vector<std::string> motionWarnings(const motionrender::MotionResult& r);

// The clip named by the call's "clip" among the view's clips, which must be
// a motion clip.
errs::Result<std::pair<server::TimelineView, engine::Clip>> motionClip(const server::OpCall& c);

}  // namespace tulvo::oprun
