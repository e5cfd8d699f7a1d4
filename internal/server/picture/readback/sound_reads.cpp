/*
 * Has FFmpeg write sound as mono 32-bit floats to its standard output and hands them on as
 * doubles. Pcm finds the file through the engine's sources and reads a range under a fixed time
 * limit, while PcmQuietly takes a path and goes through Quietly, which can be stopped. Both share
 * the output arguments, the decoding in SamplesOf and the outer error message.
 */
#include "internal/server/picture/readback/sound_reads.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::readback {

namespace {

// A read someone waits for; the caller's request may end sooner.
constexpr std::chrono::seconds pcmTime{120};

errs::Error unread(errs::Error cause) {
  return errs::Error("the sound could not be read", "", std::move(cause));
}

std::vector<std::string> monoAt(int rate) {
  // f32le is raw samples with no header, so the output can be decoded from its first byte.
  return {"-ac", "1", "-ar", std::to_string(rate), "-f", "f32le", "-"};
}

}  // namespace

std::vector<double> SamplesOf(std::string_view bytes) {
  static_assert(std::endian::native == std::endian::little, "f32le is read as it lies");
  std::vector<double> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    float v;
    // Copied rather than cast, since the view's bytes need not be aligned for a float.
    std::memcpy(&v, bytes.data() + i * 4, 4);
    out[i] = v;
  }
  return out;
}

errs::Result<std::vector<double>> Pcm(const server::Server& s, std::string_view sourceID, int rate,
                                      double from, double to) {
  auto e = s.Engine();
  // Held for the whole call because src points into it; with no engine, the empty list ends in the
  // notFound error.
  const engine::Sources sources = e ? e->Src() : engine::Sources();
  const engine::Source* src = sources.find(sourceID);
  if (!src) return errs::Error(errs::Kind::notFound, "no source " + std::string(sourceID));
  if (src->audio.empty()) return errs::Error(fmt::format("{} has no sound", sourceID));
  const std::string file = s.File(src->audio);
  // File refuses a relative path that climbs out of the project folder.
  if (file.empty())
    return errs::Error(fmt::format("{} has no sound inside the project folder", sourceID));

  // A range that starts before the sound is read from its start to `to`.
  const double start = std::max(from, 0.0);
  // From -2 to -1, start is 0 and not below `to`, so without this return no -t would be given and
  // the whole sound would be read.
  if (from < to && to <= 0) return std::vector<double>{};
  std::vector<std::string> args = {"-v", "error", "-nostdin", "-ss", fmt::format("{:.3f}", start),
                                   "-i", file};
  // -t is a length, not an end: 0.5 to 1.25 gives -ss 0.500 and -t 0.750.
  if (start < to) args.insert(args.end(), {"-t", fmt::format("{:.3f}", to - start)});
  for (std::string& a : monoAt(rate)) args.push_back(std::move(a));
  osproc::Ran ran = osproc::Output({}, pcmTime, "ffmpeg", std::move(args));
  if (!ran.status) return unread(ran.status.error());
  return SamplesOf(ran.output);
}

errs::Result<std::string> Quietly(std::stop_token stop, std::vector<std::string> args,
                                  std::chrono::nanoseconds limit) {
  std::vector<std::string> all = {"-v", "error", "-nostdin", "-threads", "1"};
  all.insert(all.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  osproc::Command cmd{.program = "ffmpeg", .args = std::move(all)};
  osproc::StartLow(cmd);
  std::string out, report;
  errs::Status st = osproc::Stream(
      stop, limit, cmd, [&](std::string_view b) { out.append(b); },
      [&](std::string_view b) { report.append(b); });
  if (st) return out;
  // Never started: the system's reason as it is.
  if (cmd.pid == 0) return st.error();
  // Tested after the pid, so a failed start keeps its own reason even when a stop was asked for.
  if (stop.stop_requested() || st.error().kind() == errs::Kind::cancelled)
    return errs::Error(errs::Kind::cancelled, "context canceled");
  if (st.error().kind() == errs::Kind::deadline)
    return errs::Error(errs::Kind::deadline, "context deadline exceeded");
  return errs::Error(st.error().kind(),
                     fmt::format("{}: {}", st.error().message(), textfmt::TrimSpace(report)));
}

errs::Result<std::vector<double>> PcmQuietly(std::stop_token stop, const std::string& file,
                                             int rate, std::chrono::nanoseconds limit) {
  std::vector<std::string> args = {"-i", file};
  for (std::string& a : monoAt(rate)) args.push_back(std::move(a));
  auto bytes = Quietly(std::move(stop), std::move(args), limit);
  if (!bytes) return unread(bytes.error());
  return SamplesOf(*bytes);
}

}  // namespace tulvo::readback
