/*
 * Runs ffmpeg as a child process and turns the way it ends into a status. The run functions put
 * their own leading options before the caller's arguments and go through runFFmpeg, which gathers
 * standard error and words the failure. FFWatch cuts standard output into progress lines, FFFrames
 * cuts it into raw frames, and the others discard it.
 */
#include "internal/project/ff.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

#include "internal/osproc/command.h"
#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"

namespace tulvo::project {

namespace {

// Longer progress lines are passed over.
constexpr size_t longestLine = 64 * 1024;

// The reason word runFFmpeg puts on a stall and Stalled looks for; both must use the same one.
constexpr std::string_view stalledReason = "stalled";

// The share done that a progress line tells, if it tells one.
std::optional<double> progressOf(std::string_view line, double expectedSeconds) {
  constexpr std::string_view key = "out_time_us=";
  if (!line.starts_with(key) || expectedSeconds <= 0) return std::nullopt;
  line.remove_prefix(key.size());
  double us = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), us);
  // The rest of the line must be a number to its end, so "N/A" tells nothing. Writing !(us > 0)
  // turns away NaN along with zero and negative times.
  if (ec != std::errc() || end != line.data() + line.size() || !(us > 0)) return std::nullopt;
  // Microseconds to seconds to a share: 750000 with 1.5 seconds expected gives 0.5. A run longer
  // than expected stays at 1.
  return std::min(us / 1e6 / expectedSeconds, 1.0);
}

// Runs ffmpeg with args until it ends, stop is asked for or (when quiet
// is set) its standard output goes quiet for that long, handing that output
// to onOut and keeping its standard error in *report.
errs::Status runFFmpeg(std::stop_token stop, std::vector<std::string> args,
                       const osproc::Sink& onOut, const osproc::StreamOptions& options,
                       std::string* report, int in = -1) {
  osproc::Command cmd{.program = "ffmpeg", .args = std::move(args), .in = in};
  osproc::KillTree(cmd);
  errs::Status status = osproc::Stream(
      std::move(stop), osproc::noLimit, cmd, onOut,
      [&](std::string_view block) { KeepReport(*report, block); }, options);
  if (status.ok()) return status;
  // Handled before other failures so that a stall gets its own message and reason. Reading
  // options.quiet relies on this reason coming only from runs that were given a quiet limit.
  if (status.error().reason() == osproc::quietReason)
    return errs::WithReason(errs::Error(errs::Kind::io, "the file stopped coming in for " +
                                                            osproc::elapsedText(*options.quiet)),
                            std::string(stalledReason));
  return Failure(status.error(), *report);
}

void discard(std::string_view) {}

// The lead goes in front because FFmpeg's options apply to the file named after them; the caller's
// own order of inputs, options and outputs stays intact.
std::vector<std::string> withLead(std::initializer_list<std::string> lead,
                                  std::vector<std::string> args) {
  std::vector<std::string> all(lead);
  all.insert(all.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  return all;
}

}  // namespace

errs::Status FF(std::stop_token stop, std::vector<std::string> args) {
  std::string report;
  return runFFmpeg(std::move(stop), withLead({"-v", "error", "-y", "-nostdin"}, std::move(args)),
                   discard, {}, &report);
}

// There is no -nostdin here, as standard input carries the data. The report is handed back after a
// successful run too, not only as part of an error.
Fed FFFed(std::stop_token stop, std::vector<std::string> args, std::string_view input) {
  Fed fed;
  fed.status = runFFmpeg(std::move(stop), withLead({"-v", "error", "-y"}, std::move(args)), discard,
                         {.input = input}, &fed.report);
  return fed;
}

Fed FFFedFrom(std::stop_token stop, std::vector<std::string> args, int in) {
  Fed fed;
  fed.status = runFFmpeg(std::move(stop), withLead({"-v", "error", "-y"}, std::move(args)), discard,
                         {}, &fed.report, in);
  return fed;
}

errs::Status FFWatch(std::stop_token stop, std::function<void(double)> progress,
                     std::vector<std::string> args, double expectedSeconds,
                     std::chrono::nanoseconds stall) {
  // An empty progress function is allowed: the lines are still read, and nothing is called.
  Lines lines(longestLine, [&](std::string_view line) {
    if (auto share = progressOf(line, expectedSeconds); share && progress) progress(*share);
  });
  std::string report;
  // std::ref makes the run feed this very cutter, which can't be copied, so a part line left in it
  // is still there for Finish.
  errs::Status status =
      runFFmpeg(std::move(stop),
                withLead({"-v", "error", "-y", "-nostdin", "-nostats", "-progress", "pipe:1"},
                         std::move(args)),
                std::ref(lines), {.quiet = stall}, &report);
  // Must follow the run. It also happens after a failed one, so progress may be called once more
  // before the status is returned.
  lines.Finish();
  return status;
}

errs::Status FFFrames(std::stop_token stop, std::vector<std::string> args, size_t frameBytes,
                      const std::function<void(std::string_view frame)>& onFrame,
                      std::chrono::nanoseconds stall) {
  // The view given to onFrame points into the incoming block or a reused buffer, so it holds only
  // during the call. With frameBytes 0 all output is dropped.
  Frames frames(frameBytes, onFrame);
  std::string report;
  return runFFmpeg(std::move(stop),
                   withLead({"-v", "error", "-y", "-nostdin", "-nostats"}, std::move(args)),
                   std::ref(frames), {.quiet = stall}, &report);
}

bool Stalled(const errs::Error& err) { return err.reason() == stalledReason; }

}  // namespace tulvo::project
