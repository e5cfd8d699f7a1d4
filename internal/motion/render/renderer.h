// The motion renderer: an outside Node program that loads a composition in
// the headless browser and draws, probes, records the sound of or checks
// it. One job runs it once: the plan goes to its standard input as one JSON
// object, and JSON lines come back (progress, then one final line).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/command.h"

namespace tulvo::motionrender {

// A render that prints nothing for this long is stopped.
inline constexpr std::chrono::seconds motionStall{180};
// The reason word of a stalled render's error ("a motion draw stalled").
inline constexpr std::string_view motionStalledReason = "motion_stalled";
// The origin the renderer serves a composition's pages under (motion.mjs's
// ORIGIN); a page's own files are named below it.
inline constexpr std::string_view kPageOrigin = "http://composition.invalid";
// A longer output line ends the reading.
inline constexpr std::size_t kMotionLineCap = std::size_t{64} << 20;
// How much of the renderer's standard error is kept for messages.
inline constexpr std::size_t kMotionErrKept = 8000;

// One picture input of a composition: its frame folder, size and count.
struct Input {
  std::string dir;
  int64_t w = 0, h = 0, frames = 0;
};

// What a job draws: the drawing spec's fields the plan carries.
struct Spec {
  std::string name;  // the motion's name, for messages
  std::string dir;   // the composition folder
  int64_t w = 0, h = 0, scale = 1;
  double fps = 24;
  int64_t frames = 1;
  nlohmann::json params = nlohmann::json::object();
  std::map<std::string, std::vector<double>> keyed;  // a value a frame
  int64_t seed = 0;
  std::map<std::string, Input> inputs;
  std::string cache;  // the drawing's cache folder
  std::string work;   // the scratch folder {project}/cache/motion/work
};

// How the renderer is run, from the host's settings.
struct Renderer {
  std::string script;  // motion.mjs; empty when none was found at start
  std::string node;    // empty: "node" from the PATH
  // The browser the backend was told of (-chrome): drawn with when none is
  // fetched, or when the fetch fails.
  std::string chrome;
  std::string browsers;  // the folder of fetched browsers (motionBrowserDir)
  std::chrono::nanoseconds stall = motionStall;
};

// One line of the renderer's output. The arrays and the probe stay null
// when the renderer sent none.
struct MotionResult {
  bool done = false;
  std::string error;
  std::optional<int64_t> frame;
  std::string sum;
  nlohmann::json probe, blocked, missing, errors, notes, differs, seek_differs, lint;
  std::optional<bool> seekable;
  std::string sound;
  int64_t ms = 0;
  std::string capture, drawn, gl;
  static constexpr auto fields() {
    using namespace jsonform;
    using R = MotionResult;
    return std::tuple{field("done", &R::done),
                      field("error", &R::error),
                      field("frame", &R::frame),
                      field("sum", &R::sum),
                      field("probe", &R::probe),
                      field("blocked", &R::blocked),
                      field("missing", &R::missing),
                      field("errors", &R::errors),
                      field("notes", &R::notes),
                      field("differs", &R::differs),
                      field("seek_differs", &R::seek_differs),
                      field("lint", &R::lint),
                      field("seekable", &R::seekable),
                      field("sound", &R::sound),
                      field("ms", &R::ms),
                      field("capture", &R::capture),
                      field("drawn", &R::drawn),
                      field("gl", &R::gl)};
  }
};

// Told of each frame a render has drawn, with its sum, as it arrives.
using FrameSums = std::function<void(int64_t frame, const std::string& sum)>;

// Runs one job in mode "render", "probe", "sound" or "check" and waits for
// it; extras are added to the plan last. At most motionSlots() jobs run at
// once in the process; a job waits for a slot or its stop.
errs::Result<MotionResult> runMotion(const Renderer& r, std::stop_token stop, const Spec& spec,
                                     const std::string& mode, const nlohmann::json& extras,
                                     const FrameSums& sums = {});

// Stops every job, and any started from now on, and waits until none runs:
// the process's end, so that no renderer or browser outlives it.
void EndJobs();

// The plan of a job as the renderer reads it.
nlohmann::json motionPlan(const Spec& spec, const std::string& chrome, const std::string& ffmpeg,
                          const std::string& mode, const nlohmann::json& extras);

// The renderer's command: node running the script, in the backend's
// environment with TULVO_MOTION_GROUP=1, its whole process group stopped
// at a stop.
osproc::Command rendererCmd(const std::string& node, const std::string& script);

// Whether the error is a render stopped for drawing nothing new.
bool Stalled(const errs::Error& err);

// How many ranges a drawing is split into: TULVO_MOTION_WORKERS when a whole
// number above 0 (at most 16), else logical processors / 4 within 1 … 4.
int motionWorkers();
int motionWorkersFor(std::string_view setting, unsigned processors);
// How many renderers run at once: max(1, min(3, logical processors / 4)).
int motionSlots();
int motionSlotsFor(unsigned processors);

// The folder of fetched browsers: TULVO_MOTION_BROWSERS, else "browsers"
// in the app's data folder.
std::string motionBrowserDir(const std::string& app);

// The renderer script: the given path made absolute; else the first of
// motion.mjs beside the agent script, {web}/../../agent/dist/motion.mjs,
// and beside the backend program ../agent/dist/motion.mjs and
// agent/motion.mjs that exists; empty when none does.
std::string FindMotionRenderer(const std::string& given, const std::string& agentScript,
                               const std::string& web);

// Writes the notes of a finished drawing into "render.json" in folder; a
// failure is only logged.
void writeMotionNotes(const std::string& folder, const MotionResult& result);

// The file of drawn frame i in folder: six digits and ".png".
std::string frameFile(const std::string& folder, int64_t i);

}  // namespace tulvo::motionrender
