/*
 * Finds how many frames each source of a shoot lies off the first one named, from the difference
 * of their time codes or from where their sounds match best. The op picks the frame rate,
 * SyncAngles checks the request and fetches the project's sources, and one of two helpers builds
 * the angles. In both ways the first id is the reference, so the order of the ids matters, and an
 * error at one id gives up the whole answer. For sound, FFmpeg decodes a file into a row of
 * loudness rises, and those of the first source are kept to compare the others with.
 */
#include "internal/server/oprun/angle_sync.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/ops/best_lag.h"
#include "internal/project/ff.h"
#include "internal/project/ff_stream.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;

namespace {

// The error_code form returns false where the path cannot be examined, so such a file counts as
// absent instead of throwing.
bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

// The file a sound sync reads: the one recorded at import while it is
// there, else the source's sound file.
std::string soundFile(const server::Server& s, const engine::Source& src) {
  // Emptiness is tested on the recorded path itself, so nothing depends on what File makes of an
  // empty one.
  if (std::string original = s.File(src.original); !src.original.empty() && exists(original))
    return original;
  return s.File(src.audio);
}

double twoDecimals(double v) { return std::round(v * 100) / 100; }

// Looks up every id before working out an offset. The time codes are in seconds and the difference
// is rounded once: a first source at 3600 s and another at 3610 s give (3600 - 3610) * 25 = -250
// frames at 25 fps.
errs::Result<std::vector<Angle>> byTimecode(const engine::Sources& sources,
                                            const std::vector<std::string>& ids, double fps) {
  std::vector<const engine::Source*> found;
  for (const auto& id : ids) {
    const engine::Source* src = sources.find(id);
    if (!src) return errs::Error(errs::Kind::notFound, fmt::format("no source {}", id));
    found.push_back(src);
  }
  std::vector<Angle> out;
  for (const engine::Source* src : found)
    out.push_back({.src = src->id, .offset = std::llround((found[0]->tc - src->tc) * fps)});
  return out;
}

// Reads the files one after another in the order asked. A source that is missing and one without
// sound get the same error.
errs::Result<std::vector<Angle>> bySound(const server::Server& s, std::stop_token stop,
                                         const engine::Sources& sources,
                                         const std::vector<std::string>& ids, double fps) {
  std::vector<Angle> out;
  std::vector<double> reference;
  for (const auto& id : ids) {
    const engine::Source* src = sources.find(id);
    if (!src || src->audio.empty())
      return errs::Error(errs::Kind::invalid, fmt::format("{} has no sound to sync by", id));
    auto envelope = SoundEnvelope(stop, soundFile(s, *src), kSyncSeconds);
    if (!envelope)
      return errs::Error(fmt::format("the sound of {}: {}", id, envelope.error().message()));
    // An empty list marks the first id. Its envelope becomes the reference, and its confidence is
    // set to 1 without being measured.
    if (out.empty()) {
      reference = std::move(*envelope);
      out.push_back({.src = id, .offset = 0, .confidence = 1.0});
      continue;
    }
    const ops::Lag lag = ops::BestLag(reference, *envelope);
    // Windows become seconds, then frames: a lag of -247 windows at 25 fps is -247 / 200 * 25 =
    // -30.875, rounded to -31.
    out.push_back({.src = id,
                   .offset = std::llround(double(lag.windows) / kWindowsPerSecond * fps),
                   .confidence = twoDecimals(lag.confidence)});
  }
  return out;
}

}  // namespace

// The log turns a ratio of levels into a difference, so a recorder set louder gives nearly the
// same rises: an RMS going from 100 to 200 rises by 0.688, one from 1000 to 2000 by 0.693. Adding
// 1 keeps digital silence at 0 instead of minus infinity.
errs::Result<std::vector<double>> SoundEnvelope(std::stop_token stop, const std::string& file,
                                                double seconds) {
  std::vector<double> envelope;
  double last = 0;
  auto window = [&](std::string_view bytes) {
    double squares = 0;
    for (int i = 0; i < kEnvelopeWindow; ++i) {
      int16_t sample;
      std::memcpy(&sample, bytes.data() + 2 * i, 2);  // s16le on a little-endian host
      squares += double(sample) * double(sample);
    }
    const double level = std::log1p(std::sqrt(squares / kEnvelopeWindow));
    // The first window has nothing before it and counts as 0, so a file that starts loud shows no
    // false rise.
    envelope.push_back(envelope.empty() ? 0.0 : std::max(0.0, level - last));
    // Kept after a fall too, so the next rise is measured from the quieter window and not from the
    // last peak.
    last = level;
  };
  errs::Status ran = project::FFFrames(
      std::move(stop),
      {"-t", fmt::format("{:.2f}", seconds), "-i", project::FileArg(file), "-map", "0:a:0", "-ac",
       "1", "-ar", std::to_string(kEnvelopeRate), "-f", "s16le", "pipe:1"},
      size_t(kEnvelopeWindow) * 2, window);
  if (!ran) return ran.error();
  return envelope;
}

errs::Result<std::vector<Angle>> SyncAngles(const server::Server& s, std::stop_token stop,
                                            const std::vector<std::string>& ids,
                                            std::string_view by, double fps) {
  if (ids.size() < 2) return errs::Error(errs::Kind::invalid, "sync needs two sources or more");
  auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  // Held here for the whole sync, because byTimecode keeps pointers into it.
  const engine::Sources sources = e->Src();
  if (by == "timecode") return byTimecode(sources, ids, fps);
  return bySound(s, std::move(stop), sources, ids, fps);
}

}  // namespace tulvo::oprun

namespace tulvo::oprun {

namespace {

errs::Result<server::OpOut> runSync(server::OpCall& c) {
  double fps = c.Num("fps", 0);
  // Written as a negated test so that a NaN falls back to the op's rate as well, like zero and
  // negative numbers.
  if (!(fps > 0)) fps = c.Fps(nullptr);
  if (c.Ctx.Progress) c.Ctx.Progress(0, 0, "Lining up the cameras");
  // The read runs to its end when the caller stops: it is bounded by its
  // FFmpeg runs' own guards.
  auto angles = SyncAngles(c.Srv, std::stop_token(), c.Strs("srcs"), c.Str("by"), fps);
  if (!angles) return angles.error();
  nlohmann::json list = nlohmann::json::array();
  for (const Angle& a : *angles) {
    nlohmann::json one = {{"src", a.src}, {"offset", a.offset}};
    // A time code sync leaves the key out altogether instead of sending null.
    if (a.confidence) one["confidence"] = *a.confidence;
    list.push_back(std::move(one));
  }
  server::OpOut out;
  out.Result = {{"angles", std::move(list)}, {"fps", fps}};
  return out;
}

}  // namespace

std::map<std::string, server::OpRunner, std::less<>> syncRunners() {
  return {{"analyse.sync", runSync}};
}

}  // namespace tulvo::oprun
