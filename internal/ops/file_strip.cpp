/*
 * Probes a file's length with ffprobe, then has ffmpeg sample, scale and tile its frames into one
 * JPEG, returned as the bytes of its output. The probe comes first because the sampling rate is
 * derived from the length. A failed probe ends the call before ffmpeg starts.
 */
#include "internal/ops/file_strip.h"

#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::ops {

errs::Result<double> probeDuration(std::stop_token stop, const std::string& file) {
  auto ran = osproc::Output(std::move(stop), osproc::ProbeTime, "ffprobe",
                            {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                             project::FileArg(file)});
  if (!ran.status) {
    // A run that was given up on passes its own error on; other failures become "no length".
    if (osproc::GaveUp(ran.status)) return ran.status.error();
    return errs::Error("no length");
  }
  const std::string text = textfmt::TrimSpace(ran.output);
  double seconds = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text has to parse as one number. !(seconds > 0) also refuses NaN, which seconds <= 0
  // would let through.
  if (ec != std::errc() || end != text.data() + text.size() || !(seconds > 0))
    return errs::Error("no length");
  return seconds;
}

errs::Result<std::string> FileStrip(std::stop_token stop, const std::string& file, int64_t n,
                                    int64_t width) {
  auto length = probeDuration(stop, file);
  if (!length) return length.error();
  // n = 6, width = 1200 and 3 s give fps=2,scale=200:-2,tile=6x1. n must not be 0.
  const std::string filter =
      fmt::format("fps={:g},scale={}:-2,tile={}x1", double(n) / *length, width / n, n);
  auto ran = osproc::Output(std::move(stop), std::chrono::seconds(1800), "ffmpeg",
                            {"-nostdin", "-v", "error", "-i", project::FileArg(file), "-vf", filter,
                             "-frames:v", "1", "-f", "mjpeg", "-q:v", "4", "-"});
  if (!ran.status) return ran.status.error();
  if (ran.output.empty()) return errs::Error("no frames");
  return std::move(ran.output);
}

}  // namespace tulvo::ops
