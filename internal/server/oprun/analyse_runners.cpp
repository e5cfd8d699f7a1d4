/*
 * Answers the analyse ops by turning a call's arguments into the frames, seconds or timeline span
 * a measuring function takes, and wrapping its result as the op's JSON. Each runner first finds
 * its source or timeline view and returns the first error it meets, so nothing is measured for a
 * call that names neither properly. The measuring itself lives in other modules, except for the
 * key colour, whose frame is read here through FFmpeg. analyseRunners ties the runners to their op
 * names.
 */
#include "internal/server/oprun/analyse_runners.h"

#include <chrono>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"
#include "internal/server/audiofx/hearings.h"
#include "internal/server/audiofx/mix.h"
#include "internal/server/motions/motion_read.h"
#include "internal/server/oprun/progress.h"
#include "internal/server/picture/watch_cut.h"
#include "internal/server/projects/scopes.h"
#include "internal/server/projects/timeline_scopes.h"

namespace tulvo::oprun {

using nlohmann::json;
using server::OpCall;
using server::OpOut;

namespace {

constexpr int kKeyW = 160, kKeyH = 90;
// One whole rgb24 frame, 160 × 90 × 3 = 43,200 bytes; fewer bytes from FFmpeg count as no frame.
constexpr size_t kKeyBytes = size_t(kKeyW) * kKeyH * 3;
constexpr std::chrono::seconds kKeyLimit{120};

OpOut answer(json result) {
  OpOut out;
  out.Result = std::move(result);
  return out;
}

// The source's hearing between two of its frames at the op's rate; a `to`
// left out runs to its end.
errs::Result<OpOut> runAnalyseSound(OpCall& c) {
  auto src = c.Source(false);
  if (!src) return src.error();
  const double fps = c.Fps(src->get());
  const double from = c.Has("from") ? c.Num("from", 0) / fps : 0;
  // `to` names the last frame to be heard, so the end in seconds is that of the frame after it: at
  // 25 fps a `to` of 49 ends at 50 / 25 = 2 s.
  const double to = c.Has("to") ? (c.Num("to", 0) + 1) / fps : 0;
  progressLine(c, "Listening to " + (*src)->id);
  auto heard = audiofx::HearSource(c.Srv, (*src)->id, from, to, fps);
  if (!heard) return heard.error();
  // toJSON gives text, which is parsed again because an op's result is held as a JSON value.
  return answer(json::parse(jsonform::toJSON(*heard)));
}

// The source's own stretch, or the top picture clip's seen from the
// timeline frame on. Reads run to their end even when the caller stops:
// each FFmpeg run has its own time limit.
errs::Result<OpOut> runAnalyseScopes(OpCall& c) {
  std::string src = c.Str("src"), key;
  int64_t from = c.Int("from", 0), to = c.Int("to", -1);
  if (!src.empty()) {
    // Only the error matters here: an unknown source is refused before any measuring, and the id
    // in src is used as given.
    if (auto found = c.Source(false); !found) return found.error();
  } else {
    auto view = c.View();
    if (!view) return view.error();
    const engine::Clip* clip = engine::TopAt(*view->timeline, from);
    if (!clip) return errs::Error(fmt::format("nothing is seen at frame {}", from));
    const int64_t end = engine::End(*clip);
    // A `to` that is left out (-1), negative or past the clip stops at the clip's last frame; End
    // is the frame after it.
    const int64_t last = to >= 0 && to < end ? to : end - 1;
    src = clip->src;
    key = clip->media;
    // Timeline frames become source frames by their distance from the clip's start. For a clip at
    // 100 with in 40 and end 200, a call from 110 without a `to` gives last 199, so the source is
    // read from 50 to 139.
    to = clip->in + (last - clip->at);
    from = clip->in + (from - clip->at);
  }
  auto scopes = projects::ScopesOf(std::stop_token(), c.Srv, src, key, from, to);
  if (!scopes) return scopes.error();
  return answer(json::parse(jsonform::toJSON(*scopes)));
}

// The numbers of the composed frame; the scope pictures are for eyes.
errs::Result<OpOut> runAnalyseFrame(OpCall& c) {
  auto view = c.View();
  if (!view) return view.error();
  auto scopes = projects::ReadScopes(c.Srv, std::stop_token(), c.Srv.Engine(), view->timeline,
                                     c.Int("at", 0), c.Str("hdr"), false);
  if (!scopes) return scopes.error();
  scopes->Histogram.clear();
  scopes->Pictures.clear();
  return answer(json::parse(jsonform::toJSON(*scopes)));
}

errs::Result<OpOut> runAnalyseMix(OpCall& c) {
  auto view = c.View();
  if (!view) return view.error();
  auto span = c.Span(*view->timeline);
  if (!span) return span.error();
  progressLine(c, "Measuring the mix");
  auto mix = audiofx::MixGet(c.Srv, c.Srv.Engine(), view->timeline, span->from, span->to);
  if (!mix) return mix.error();
  return answer(std::move(*mix));
}

errs::Result<OpOut> runAnalyseWatch(OpCall& c) {
  auto view = c.View();
  if (!view) return view.error();
  auto span = c.Span(*view->timeline);
  if (!span) return span.error();
  auto watched = picture::WatchCut(c.Srv, c.Srv.Engine(), view->timeline, span->from, span->to,
                                   c.Ctx.Progress);
  if (!watched) return watched.error();
  return answer(std::move(*watched));
}

errs::Result<OpOut> runAnalyseMotion(OpCall& c) {
  auto src = c.Source(true);
  if (!src) return src.error();
  progressLine(c, "Reading the motion of " + (*src)->id);
  // Arguments left out go in as 0, which MotionRead takes as the start, the end and 24 highlights.
  // `to` goes in without the + 1 of the sound runner, because MotionRead adds the last step
  // itself.
  auto read = motions::MotionRead(c.Srv, (*src)->id, c.Int("from", 0), c.Int("to", 0),
                                  c.Int("top", 0), c.Fps(src->get()));
  if (!read) return read.error();
  return answer(std::move(*read));
}

errs::Result<OpOut> runKeyColour(OpCall& c) {
  auto src = c.Source(true);
  if (!src) return src.error();
  auto got = ScreenColourOf(std::stop_token(), c.Srv, **src, c.Int("frame", 0), c.Fps(src->get()));
  if (!got) return got.error();
  OpOut out = answer({{"src", (*src)->id}, {"color", got->colour}, {"share", got->share}});
  // An empty colour is still a successful answer; the note tells the caller why there is nothing
  // to key.
  if (got->colour.empty()) out.Note = "no saturated colour round the edges: no screen to key";
  return out;
}

}  // namespace

// Has FFmpeg write one small raw frame to its output, collects the bytes and lets KeyColour judge
// them. It is open to other callers besides the runner above, which passes a stop token that
// cannot be triggered.
errs::Result<ops::ScreenColour> ScreenColourOf(std::stop_token stop, const server::Server& s,
                                               const engine::Source& src, int64_t frame,
                                               double fps) {
  auto file = server::MediaFile(s, src.id, "plate");
  if (!file) return file.error();
  std::vector<std::string> args = {"-nostdin", "-v", "error"};
  // Standing before -i, -ss seeks in the input instead of decoding up to the frame; frame 50 at 25
  // fps is 2 s in. A still has no time to seek to.
  if (!src.still) args.insert(args.end(), {"-ss", server::Secs(double(frame) / fps)});
  // The matrix decides how YUV becomes RGB, so a wrong one would shift the very hues that are
  // judged.
  args.insert(args.end(), {"-i", project::FileArg(file->path), "-frames:v", "1", "-vf",
                           fmt::format("scale={}:{}:in_color_matrix={},format=rgb24", kKeyW, kKeyH,
                                       src.still ? "bt601" : "bt709"),
                           "-f", "rawvideo", "-"});
  std::string pixels;
  auto keep = [&](std::string_view block) {
    // Blocks come in whatever sizes the pipe gives; the last is trimmed, so pixels does not grow
    // past one frame.
    if (pixels.size() < kKeyBytes) pixels.append(block.substr(0, kKeyBytes - pixels.size()));
  };
  errs::Status ran = project::Streamed(std::move(stop), kKeyLimit, "ffmpeg", args, keep, nullptr);
  // Checked first so that a run that was given up keeps its own error, and is not reported below
  // as a missing frame.
  if (osproc::GaveUp(ran)) return ran.error();
  // The size is checked as well because FFmpeg can end without an error and write nothing when the
  // seek lands past the end.
  if (!ran || pixels.size() < kKeyBytes)
    return errs::Error(fmt::format("{} has no frame there", src.id));
  return ops::KeyColour(pixels, kKeyW, kKeyH);
}

// Builds a new map on each call; its keys are the names by which the ops are called.
std::map<std::string, server::OpRunner, std::less<>> analyseRunners() {
  return {{"analyse.sound", runAnalyseSound},   {"analyse.scopes", runAnalyseScopes},
          {"analyse.mix", runAnalyseMix},       {"analyse.watch", runAnalyseWatch},
          {"analyse.motion", runAnalyseMotion}, {"analyse.key_colour", runKeyColour},
          {"analyse.frame", runAnalyseFrame}};
}

}  // namespace tulvo::oprun
