/*
 * Runs one motion job as a child Node process and turns its output lines into a single result or
 * error. runMotion joins the caller's stop with the process-wide one, finds the browser and Node,
 * builds the plan and waits for a slot. It then streams: the plan goes in on standard input, frame
 * records go out to the sums callback, and the last done or error record decides the outcome. Jobs
 * share two process-wide objects, each behind its own mutex: the slot count, and the count of live
 * jobs with the ending stop that EndJobs requests for good.
 */
#include "internal/motion/render/renderer.h"

#include <signal.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "internal/motion/render/browser.h"
#include "internal/osproc/lines.h"
#include "internal/osproc/look_path.h"
#include "internal/osproc/run.h"
#include "internal/server/http/capped.h"

extern char** environ;

namespace tulvo::motionrender {

namespace fs = std::filesystem;

namespace {

// The renderer slots every job of the process shares.
class Slots {
 public:
  // Blocks until a slot is free or stop is requested. The predicate decides the result, so a free
  // slot is handed out even when stop was already requested; false means that no slot was taken
  // and give() must not follow.
  bool take(std::stop_token stop) {
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [&] { return used_ < motionSlots(); })) return false;
    ++used_;
    return true;
  }
  void give() {
    {
      std::lock_guard lock(mu_);
      --used_;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  int used_ = 0;
};

Slots& slots() {
  static Slots s;
  return s;
}

// Built right after take() succeeds, so that each later return of runMotion gives the slot back.
struct Held {
  ~Held() { slots().give(); }
};

// The jobs still running, and the stop the process's end gives them all.
struct Jobs {
  std::mutex mu;
  std::condition_variable cv;
  int live = 0;
  std::stop_source ending;
};

Jobs& jobs() {
  static Jobs j;
  return j;
}

// Counts a job for as long as it lives.
struct Live {
  Live() {
    std::lock_guard lock(jobs().mu);
    ++jobs().live;
  }
  ~Live() {
    std::lock_guard lock(jobs().mu);
    --jobs().live;
    jobs().cv.notify_all();
  }
};

errs::Error contextCanceled() { return errs::Error(errs::Kind::cancelled, "context canceled"); }

// Looks at the files, not at the records received, so frames kept from an earlier run count and
// those numbered past the drawing do not: with 3 frames and files 0 and 7 the result is 1. The
// error_code overload keeps exists() from throwing on a file system error.
int64_t framesDrawn(const Spec& spec) {
  int64_t n = 0;
  std::error_code ec;
  for (int64_t i = 0; i < spec.frames; ++i)
    if (fs::exists(frameFile(spec.cache, i), ec)) ++n;
  return n;
}

std::string trimmed(std::string_view s) {
  const char* space = " \t\r\n";
  size_t a = s.find_first_not_of(space);
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(space);
  return std::string(s.substr(a, b - a + 1));
}

}  // namespace

std::string frameFile(const std::string& folder, int64_t i) {
  return (fs::path(folder) / fmt::format("{:06d}.png", i)).string();
}

bool Stalled(const errs::Error& err) { return err.reason() == motionStalledReason; }

nlohmann::json motionPlan(const Spec& spec, const std::string& chrome, const std::string& ffmpeg,
                          const std::string& mode, const nlohmann::json& extras) {
  nlohmann::json keyed = nlohmann::json::object();
  for (const auto& [name, values] : spec.keyed) keyed[name] = values;
  nlohmann::json plan = {
      {"chrome", chrome},
      {"root", spec.dir},
      {"width", spec.w},
      {"height", spec.h},
      {"scale", spec.scale},
      {"fps", spec.fps},
      {"frames", spec.frames},
      {"params", spec.params.is_object() ? spec.params : nlohmann::json::object()},
      {"keyed", keyed},
      {"seed", spec.seed},
      {"ffmpeg", ffmpeg},
      {"work", spec.work},
      {"mode", mode},
  };
  const char* gpu = std::getenv("TULVO_MOTION_GPU");
  // Just the exact text "0" turns this off; unset, empty or "false" leaves it on.
  plan["gpu"] = !(gpu && std::string_view(gpu) == "0");
  if (const char* b = std::getenv("TULVO_MOTION_BEGIN_FRAME")) {
    if (std::string_view(b) == "0") plan["beginFrame"] = false;
    if (std::string_view(b) == "1") plan["beginFrame"] = true;
  }
  if (!spec.inputs.empty()) {
    nlohmann::json inputs = nlohmann::json::object();
    for (const auto& [name, in] : spec.inputs)
      inputs[name] = {{"dir", in.dir}, {"w", in.w}, {"h", in.h}, {"frames", in.frames}};
    plan["inputs"] = inputs;
  }
  // Comes last, so that an extra replaces a plan field of the same name: an fps of 50 here wins
  // over a spec's 25.
  if (extras.is_object())
    for (const auto& [key, value] : extras.items()) plan[key] = value;
  return plan;
}

osproc::Command rendererCmd(const std::string& node, const std::string& script) {
  osproc::Command cmd{.program = node.empty() ? "node" : node, .args = {script}};
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (!std::string_view(*e).starts_with("TULVO_MOTION_GROUP=")) env.emplace_back(*e);
  env.emplace_back("TULVO_MOTION_GROUP=1");
  cmd.env = std::move(env);
  osproc::KillTree(cmd);
  return cmd;
}

errs::Result<MotionResult> runMotion(const Renderer& r, std::stop_token stop, const Spec& spec,
                                     const std::string& mode, const nlohmann::json& extras,
                                     const FrameSums& sums) {
  // The process's end stops the job as its caller's stop would.
  Live live;
  // A stop_callback runs at once when its token is already stopped, so a job started after EndJobs
  // is stopped from the outset. Live is declared first and so destroyed last, after the slot is
  // given back and both callbacks are gone.
  std::stop_source own;
  std::stop_callback byCaller(stop, [&own] { own.request_stop(); });
  std::stop_callback byEnd(jobs().ending.get_token(), [&own] { own.request_stop(); });
  stop = own.get_token();
  if (r.script.empty())
    return errs::Error("the motion renderer (agent/dist/motion.mjs) is not beside the agent");
  auto chrome = Browser(stop, r.browsers, r.chrome);
  if (!chrome) {
    // A failed lookup falls back to the configured browser, except when a stop was requested.
    if (r.chrome.empty() || stop.stop_requested()) return chrome.error();
    chrome = r.chrome;
  }
  // Node comes from the PATH: no runtime download is built here.
  const std::string node = r.node.empty() ? "node" : r.node;
  if (node.find('/') == std::string::npos && osproc::LookPath(node).empty())
    return errs::Error(
        errs::Kind::notFound,
        fmt::format("{} is not on the PATH: the motion renderer runs on Node", node));
  const std::string plan =
      motionPlan(spec, *chrome, osproc::LookPath("ffmpeg"), mode, extras).dump();

  if (!slots().take(stop)) return contextCanceled();
  Held held;

  osproc::Command cmd = rendererCmd(node, r.script);
  std::string kept;
  server::Capped errTo{.Out = [&](std::string_view b) { kept.append(b); }, .Left = kMotionErrKept};
  const bool render = mode == "render";
  std::optional<MotionResult> final;
  // Lines that do not parse are skipped. In a render a record with a frame number is progress even
  // if it also says done; otherwise the latest done or error record replaces an earlier one.
  auto take = [&](std::string_view text) {
    MotionResult rec;
    if (!jsonform::fromJSON(text, rec).ok()) return;
    if (render && rec.frame) {
      if (sums) sums(*rec.frame, rec.sum);
      return;
    }
    if (rec.done || !rec.error.empty()) final = std::move(rec);
  };
  // Nothing more can be read past an overlong line: stop it rather than
  // wait for its end.
  osproc::Lines lines(kMotionLineCap, take, [&] { ::killpg(cmd.pid, SIGKILL); });
  osproc::StreamOptions options{.input = plan, .endGroup = true};
  // Silence is limited for renders alone; the other modes may stay quiet for long.
  if (render) options.quiet = r.stall;
  errs::Status ran = osproc::Stream(
      stop, osproc::noLimit, cmd, [&](std::string_view b) { lines.Take(b); },
      [&](std::string_view b) { errTo.Write(b); }, options);
  if (cmd.pid == 0) return ran.error();  // it never started
  // Comes before the final record is looked at: the group was killed, so an earlier done line must
  // not pass for a finished job.
  if (lines.Overlong())
    return errs::Error(fmt::format(
        "the motion renderer stopped: it printed a line longer than {} MiB", kMotionLineCap >> 20));
  lines.End();

  if (!ran.ok() && ran.error().reason() == osproc::quietReason)
    return errs::WithReason(
        errs::Error(
            errs::Kind::deadline,
            fmt::format("a motion draw stalled: the motion clip {} drew nothing new for {} "
                        "({} of its {} frames are drawn and kept)",
                        spec.name, osproc::elapsedText(r.stall), framesDrawn(spec), spec.frames)),
        std::string(motionStalledReason));
  // From here a final record outranks the exit status and the stop: a job that said done counts as
  // finished even if the stop came just after.
  if (final && !final->error.empty()) return errs::Error(final->error);
  if (final && final->done) return std::move(*final);
  if (stop.stop_requested())
    return errs::Error(errs::Kind::cancelled,
                       fmt::format("the motion clip {} did not finish drawing in time ({} of {} "
                                   "frames drawn): context canceled",
                                   spec.name, framesDrawn(spec), spec.frames));
  // Reached when no final record came. A clean exit shows as "<nil>", a failed one as its message,
  // followed by the kept standard error, as in "exit status 3 it broke".
  return errs::Error(fmt::format("the motion renderer stopped: {} {}",
                                 ran.ok() ? "<nil>" : ran.error().message(), trimmed(kept)));
}

void EndJobs() {
  // Requested before mu is locked, since this runs the jobs' stop callbacks on the calling thread,
  // and finishing jobs need mu to count themselves out.
  jobs().ending.request_stop();
  std::unique_lock lock(jobs().mu);
  jobs().cv.wait(lock, [] { return jobs().live == 0; });
}

}  // namespace tulvo::motionrender
