/*
 * Draws the frames of a spec on background threads and answers callers with files from the spec's
 * cache folder. motionStart looks up a run by cache folder and frame range, or starts one, and its
 * thread has the renderer draw the frames that have no file yet. The files are the result that
 * counts: callers look for them again once a run has ended. The map of runs, the count of live
 * threads and the limits are shared under mmu, while each run's outcome has its own lock. The
 * threads are detached, so WaitRuns or EndRuns must return before the host goes.
 */
#include "internal/server/motiondraw/motion_runs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "internal/logtail/log.h"
#include "internal/motion/hash.h"
#include "internal/motion/sums.h"
#include "internal/server/motiondraw/limit.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tulvo::motiondraw {

namespace {

// The runs whose tasks are still going, by cache folder and run id: the
// same key in two projects is two drawings.
std::mutex mmu;
std::map<std::string, std::shared_ptr<mrun>> mruns;
// Drawing tasks still alive, told under mmu when one ends.
int64_t live = 0;
std::condition_variable ended;
// Stopped once, at the host's end: every task draws under it.
std::stop_source ending;
DrawLimits limits;  // under mmu

// A failing file system check counts as not drawn and does not throw.
bool drawn(const Mspec& spec, int64_t f) {
  std::error_code ec;
  return fs::exists(motion::Frame(spec.Cache, f), ec);
}

errs::Error cancelled() { return errs::Error(errs::Kind::cancelled, "context canceled"); }

errs::Status drawFrames(const server::Server& s, std::stop_token stop, const Mspec& spec,
                        const motionrender::Renderer& r, const motionrender::Spec& job, int64_t a,
                        int64_t b) {
  std::error_code ec;
  fs::create_directories(spec.Cache, ec);
  if (ec) return errs::Error::System("mkdir", spec.Cache, ec);
  if (auto st = motionInputs(s, stop, spec); !st) return st;
  // Looked up on the run's own thread, so frames that another run has finished by now are left
  // out, and a run that finds none missing starts no renderer.
  std::vector<int64_t> missing;
  for (int64_t f = a; f < b; f++)
    if (!drawn(spec, f)) missing.push_back(f);
  if (missing.empty()) return {};
  nlohmann::json ranges = nlohmann::json::array();
  for (auto [from, to] : drawRanges(missing, motionrender::motionWorkers()))
    ranges.push_back({from, to});
  const nlohmann::json extras = {{"out", spec.Cache}, {"ranges", ranges}};
  auto sums = [&](int64_t frame, const std::string& sum) {
    motion::SumsOf(spec.Cache).Add(frame, sum);
  };
  auto result = motionrender::runMotion(r, stop, job, "render", extras, sums);
  // Only a stall is worth a second try, and only one. Other errors, and a stall after the stop has
  // come, are returned as they are.
  if (!result && motionrender::Stalled(result.error()) && !stop.stop_requested()) {
    logtail::Logf("motion: {} stalled; drawing it once more", spec.M.name);
    result = motionrender::runMotion(r, stop, job, "render", extras, sums);
  }
  if (!result) return result.error();
  motionrender::writeMotionNotes(spec.Cache, *result);
  return {};
}

}  // namespace

bool mrun::Wait(std::stop_token stop) {
  std::unique_lock lock(mu);
  // Gives the value of done, so a run that has ended counts as ended even when the stop has come
  // too. With an empty token it waits for the end.
  return cv.wait(lock, stop, [this] { return done; });
}

std::string runID(const Mspec& spec, int64_t a, int64_t b) {
  // The whole drawing goes by the key alone. Frame 13 by itself is the key followed by :13-14.
  if (a == 0 && b == spec.Frames) return spec.Key;
  return fmt::format("{}:{}-{}", spec.Key, a, b);
}

std::shared_ptr<mrun> motionStart(const server::Server& s, const Mspec& spec, int64_t a,
                                  int64_t b) {
  const std::string id = spec.Cache + "\n" + runID(spec, a, b);
  auto run = std::make_shared<mrun>();
  {
    std::lock_guard lock(mmu);
    if (auto it = mruns.find(id); it != mruns.end()) return it->second;
    mruns.emplace(id, run);
    // Counted under the same lock that adds the run and before its thread exists, so WaitRuns
    // cannot miss a run that is about to start.
    ++live;
  }
  // This stands outside the lock above because rendererOf and drawLimits take mmu themselves, and
  // locking it twice on one thread would hang. The limits are read now, so later changes do not
  // touch this run.
  std::thread([s, spec, a, b, id, run, r = rendererOf(*s.host), job = renderSpec(s, spec),
               allowed = drawLimits().task] {
    errs::Status err;
    {
      // Its own limit: a caller that stops waiting does not stop the drawing.
      Limit limit(ending.get_token(), allowed);
      err = drawFrames(s, limit.token(), spec, r, job, a, b);
    }
    {
      // Taken off the map before it is marked done: a caller woken by a failed run can ask again
      // and gets a new one.
      std::lock_guard lock(mmu);
      mruns.erase(id);
    }
    {
      std::lock_guard lock(run->mu);
      run->err = std::move(err);
      run->done = true;
      run->cv.notify_all();
    }
    // The count drops last, after the run's waiters have been told, so WaitRuns returns only when
    // the thread has no more use for the server.
    std::lock_guard lock(mmu);
    --live;
    ended.notify_all();
  }).detach();
  return run;
}

void WaitRuns() {
  std::unique_lock lock(mmu);
  ended.wait(lock, [] { return live == 0; });
}

void EndRuns() {
  ending.request_stop();
  // The previews' and the ops' jobs too, which run outside any drawing task.
  motionrender::EndJobs();
  WaitRuns();
}

DrawLimits drawLimits() {
  std::lock_guard lock(mmu);
  return limits;
}

void SetDrawLimits(const DrawLimits& l) {
  std::lock_guard lock(mmu);
  limits = l;
}

std::vector<std::pair<int64_t, int64_t>> drawRanges(const std::vector<int64_t>& missing, int n) {
  std::vector<std::pair<int64_t, int64_t>> out;
  if (missing.empty()) return out;
  // The missing frames must be in rising order. Frames 3 and 40 missing with n 4 give a span of 38
  // and a step of 10: [3,13), [13,23), [23,33) and [33,41), including drawn frames in between. A
  // span under 24 stays in one range.
  const int64_t first = missing.front(), last = missing.back(), span = last - first + 1;
  const int64_t parts = span < 24 ? 1 : std::max(1, n);
  const int64_t step = (span + parts - 1) / parts;
  for (int64_t from = first; from <= last; from += step)
    out.emplace_back(from, std::min(from + step, last + 1));
  return out;
}

int64_t countFrames(const Mspec& spec) {
  int64_t n = 0;
  for (int64_t f = 0; f < spec.Frames; f++) n += drawn(spec, f) ? 1 : 0;
  return n;
}

bool motionComplete(const Mspec& spec) {
  return drawn(spec, spec.Frames - 1) && countFrames(spec) >= spec.Frames;
}

errs::Status MotionAll(const server::Server& s, std::stop_token stop, const Mspec& spec) {
  if (motionComplete(spec)) return {};
  auto run = motionStart(s, spec, 0, spec.Frames);
  if (!run->Wait(stop)) return cancelled();
  // A status is true on success, so this is the failed case. The files are counted next, because a
  // run without an error may still leave frames out.
  if (!run->err) return run->err;
  if (!motionComplete(spec))
    return errs::Error(fmt::format("the motion clip {} drew {} of its {} frames", spec.M.name,
                                   countFrames(spec), spec.Frames));
  return {};
}

errs::Result<std::string> MotionFrameFile(const server::Server& s, std::stop_token stop,
                                          const Mspec& spec, int64_t frame) {
  // In a clip of 3, frame 99 becomes 2 and a negative one 0.
  const int64_t f = std::clamp<int64_t>(frame, 0, std::max<int64_t>(1, spec.Frames) - 1);
  const std::string file = motion::Frame(spec.Cache, f);
  if (drawn(spec, f)) return file;
  auto whole = motionStart(s, spec, 0, spec.Frames);
  // A far frame gets a job of its own, so it need not wait for those before it.
  std::shared_ptr<mrun> one = f > 12 ? motionStart(s, spec, f, f + 1) : nullptr;
  auto notDrawn = [&] {
    return errs::Error(fmt::format("frame {} of {} was not drawn", f, spec.M.name));
  };
  // A run tells its waiters only when it ends, not for each frame, so the file is looked for every
  // 40 ms.
  for (;;) {
    if (drawn(spec, f)) return file;
    if (stop.stop_requested()) return cancelled();
    bool ended;
    {
      std::unique_lock lock(whole->mu);
      ended = whole->cv.wait_for(lock, stop, 40ms, [&] { return whole->done; });
    }
    if (!ended) continue;
    // The file comes before the error: a run may have drawn this frame and failed on a later one.
    if (drawn(spec, f)) return file;
    if (!whole->err) return whole->err.error();
    if (!one) return notDrawn();
    one->Wait(std::stop_token{});
    if (drawn(spec, f)) return file;
    if (!one->err) return one->err.error();
    return notDrawn();
  }
}

motionrender::Renderer rendererOf(const server::Host& h) {
  return motionrender::Renderer{.script = h.MotionScript,
                                .node = h.Node,
                                .chrome = h.Chrome,
                                .browsers = motionrender::motionBrowserDir(h.App),
                                .stall = drawLimits().stall};
}

motionrender::Spec renderSpec(const server::Server& s, const Mspec& spec) {
  motionrender::Spec job{.name = spec.M.name,
                         .dir = spec.Dir,
                         .w = spec.W,
                         .h = spec.H,
                         .scale = spec.Scale,
                         .fps = spec.Fps,
                         .frames = spec.Frames,
                         .params = spec.Params,
                         .keyed = spec.Keyed,
                         .seed = spec.M.seed,
                         .inputs = {},
                         .cache = spec.Cache,
                         .work = (fs::path(s.Dir()) / "cache" / "motion" / "work").string()};
  for (const auto& [name, in] : spec.Inputs)
    job.inputs[name] = motionrender::Input{.dir = in.Dir, .w = in.W, .h = in.H, .frames = in.Frames};
  return job;
}

}  // namespace tulvo::motiondraw
