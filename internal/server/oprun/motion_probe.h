// Reading a composition once through the motion renderer, under a time
// limit of its own, and what its answer warns of.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/motion/render/renderer.h"
#include "internal/osproc/deadline.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"
#include "internal/server/motiondraw/motion_spec.h"

namespace tulvo::oprun {

using osproc::Deadline;

// How long a composition's reading (and its sound's placing) may take;
// stills and checks; drawing every frame; an export.
inline constexpr std::chrono::seconds motionReadLimit{300};
inline constexpr std::chrono::seconds motionLookLimit{600};
inline constexpr std::chrono::seconds motionDrawLimit{1800};
inline constexpr std::chrono::seconds motionExportLimit{3600};

// The renderer's job for the motion record's drawing spec on the timeline
// (clip may be empty) for frames frames, at the record's own size, with no
// picture inputs.
errs::Result<motionrender::Spec> bareSpec(const server::Server& s, const engine::Timeline& tl,
                                          const engine::Motion& m, const std::string& clip,
                                          int64_t frames);

// The renderer's probe of the composition.
errs::Result<motionrender::MotionResult> probeMotion(const server::Server& s, std::stop_token stop,
                                                     const engine::Timeline& tl,
                                                     const engine::Motion& m, int64_t frames);

// The page's errors, its missing files, its refused requests and its notes.
std::vector<std::string> motionWarnings(const motionrender::MotionResult& r);

// The refusal of a size "4k" asked for in Lite; none otherwise.
std::optional<errs::Error> pro4k(const server::OpCall& c);

// The clip named by the call's "clip" among the view's clips, which must be
// a motion clip.
errs::Result<std::pair<server::TimelineView, engine::Clip>> motionClip(const server::OpCall& c);

// That clip with the drawing spec of its whole length; a non-empty size
// overrides the motion's own.
struct MotionClipSpec {
  server::TimelineView view;
  engine::Clip clip;
  motiondraw::Mspec spec;
};
errs::Result<MotionClipSpec> motionClipSpec(const server::OpCall& c, const std::string& size);

}  // namespace tulvo::oprun
