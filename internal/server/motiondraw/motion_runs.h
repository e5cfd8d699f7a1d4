// Drawing a spec's frames as shared background runs: every caller that
// asks for the same frames meanwhile waits for the same run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "internal/errs/error.h"
#include "internal/motion/render/renderer.h"
#include "internal/server/host/host.h"
#include "internal/server/motiondraw/motion_spec.h"

namespace tulvo::motiondraw {

// One drawing task: done once it ended, with its error (none on success).
struct mrun {
  std::mutex mu;
  std::condition_variable_any cv;
  bool done = false;
  errs::Status err;
  // Waits until the run ends or the stop comes; whether it ended.
  bool Wait(std::stop_token stop);
};

// The id of the drawing of frames [a, b) of the spec.
std::string runID(const Mspec& spec, int64_t a, int64_t b);

// Joins the run of frames [a, b) when one is going, else starts it.
std::shared_ptr<mrun> motionStart(const server::Server& s, const Mspec& spec, int64_t a, int64_t b);

// Waits until no drawing task is alive: what a host's end, or a test's,
// needs before the server the tasks hold goes.
void WaitRuns();

// Stops every drawing task and renderer job, and any started from now on,
// and waits until none is alive: the host's end, so that no renderer
// outlives the process.
void EndRuns();

// How long a drawing may take: a task's own limit, a frame request's wait
// and the renderer's silence in a drawing. Tests shorten them.
struct DrawLimits {
  std::chrono::nanoseconds task = std::chrono::minutes(30);
  std::chrono::nanoseconds frame = std::chrono::seconds(300);
  std::chrono::nanoseconds stall = motionrender::motionStall;
};
DrawLimits drawLimits();
void SetDrawLimits(const DrawLimits& limits);

// The [start, end) ranges the missing frames are drawn in over n workers:
// one span from the first missing to the last, split evenly.
std::vector<std::pair<int64_t, int64_t>> drawRanges(const std::vector<int64_t>& missing, int n);

// How many of the spec's frames have a file; whether all do.
int64_t countFrames(const Mspec& spec);
bool motionComplete(const Mspec& spec);

// Returns once every frame of the spec is drawn.
errs::Status MotionAll(const server::Server& s, std::stop_token stop, const Mspec& spec);

// The file of the frame (clamped into the clip) once it is drawn.
errs::Result<std::string> MotionFrameFile(const server::Server& s, std::stop_token stop,
                                          const Mspec& spec, int64_t frame);

// How the host runs the renderer, and the spec as a renderer job reads it.
motionrender::Renderer rendererOf(const server::Host& h);
motionrender::Spec renderSpec(const server::Server& s, const Mspec& spec);

}  // namespace tulvo::motiondraw
