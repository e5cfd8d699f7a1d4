/*
 * Measures a finished render by decoding it once with FFmpeg and reading the figures out of its
 * log. renderQC asks ffprobe whether there is sound, builds the filters to suit, runs FFmpeg and
 * hands the text to QCOf. QCOf starts no process, so it can be used on any saved output.
 */
#include "internal/server/jobs/qc.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"
#include "internal/server/jobs/meter_summary.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::jobs {

namespace fs = std::filesystem;

namespace {

struct Patterns {
  RE2 black{R"(black_start:([\d.]+) black_end:([\d.]+))"};
  RE2 freezeStart{R"(freeze_start: ([\d.]+))"};
  RE2 freezeEnd{R"(freeze_end: ([\d.]+))"};
};

// Compiled on first use and then shared by later calls; matching doesn't change an RE2.
const Patterns& patterns() {
  static const Patterns p;
  return p;
}

double number(std::string_view s) {
  // Text that doesn't start with a number leaves v as it is, so a missing figure reads as 0.
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// The first group of every match, in order.
std::vector<std::string> all(std::string_view out, const RE2& re) {
  std::vector<std::string> found;
  re2::StringPiece rest(out.data(), out.size());
  std::string v;
  while (RE2::FindAndConsume(&rest, re, &v)) found.push_back(v);
  return found;
}

// Seconds count from the start of the file, frames from the start of the timeline: with first 100
// at 24 fps, 2.5 s is frame 160.
int64_t frameAt(int64_t first, double secs, double rate) {
  return first + int64_t(std::round(secs * rate));
}

// Whether the file has a sound stream: the loudness meter needs one.
errs::Result<bool> hasSound(std::stop_token stop, const std::string& file) {
  // ffprobe prints an index for each sound stream, so blank output means none. A failed probe is
  // an error, not a silent file.
  auto ran = osproc::Output(std::move(stop), osproc::ProbeTime, "ffprobe",
                            {"-v", "error", "-select_streams", "a", "-show_entries", "stream=index",
                             "-of", "csv=p=0", project::FileArg(file)});
  if (!ran.status) return ran.status.error();
  return !textfmt::TrimSpace(ran.output).empty();
}

}  // namespace

QC QCOf(std::string_view out, int64_t first, int64_t end, double rate) {
  const Patterns& p = patterns();
  QC qc;
  const MeterSummary meter = MeterSummaryOf(out);
  qc.Loudness = number(meter.lufs);
  qc.LRA = number(meter.lra);
  // The floor keeps the peak finite, as JSON has no infinity. A peak not found reads as 0, not as
  // the floor.
  qc.TruePeak = meter.peak == "-inf" ? -144 : std::max(-144.0, number(meter.peak));
  re2::StringPiece rest(out.data(), out.size());
  std::string a, b;
  while (RE2::FindAndConsume(&rest, p.black, &a, &b))
    qc.Black.push_back({frameAt(first, number(a), rate), frameAt(first, number(b), rate)});
  // Starts and ends are logged apart, so they are paired by position: the first end belongs to the
  // first start.
  const auto starts = all(out, p.freezeStart);
  const auto ends = all(out, p.freezeEnd);
  // Only the last freeze can lack its end: the detector reports none for
  // one still going when the file ends.
  for (size_t i = 0; i < starts.size(); ++i)
    qc.Frozen.push_back({frameAt(first, number(starts[i]), rate),
                         i < ends.size() ? frameAt(first, number(ends[i]), rate) : end});
  return qc;
}

errs::Result<QC> renderQC(std::stop_token stop, const std::string& file, int64_t first, int64_t end,
                          double rate) {
  // Passed as a copy, since the decode below needs the stop token too.
  auto sound = hasSound(stop, file);
  if (!sound) return sound.error();
  // The small picture makes detection cheaper, and -2 keeps its height even. Black counts from 0.1
  // s and a freeze from 1 s, so shorter ones aren't reported.
  const std::string picture =
      "[0:v]scale=320:-2,blackdetect=d=0.1:pix_th=0.06,freezedetect=n=0.0005:d=1[v]";
  std::vector<std::string> args = {"-nostdin", "-hide_banner", "-i", project::FileArg(file),
                                   "-filter_complex"};
  // A graph that names [0:a] fails on a file without sound, so the meter is added only when there
  // is some.
  if (*sound)
    args.insert(args.end(), {"[0:a]ebur128=peak=true[a];" + picture, "-map", "[a]"});
  else
    args.push_back(picture);
  args.insert(args.end(), {"-map", "[v]", "-f", "null", "-"});
  // FFmpeg logs its filters' findings to stderr at its normal level, so that stream must be
  // captured and the log not quietened.
  auto ran = osproc::CombinedOutput(std::move(stop), osproc::DecodeTime, "ffmpeg", args);
  if (!ran.status) return ran.status.error();
  return QCOf(ran.output, first, end, rate);
}

int64_t sizeOf(const std::string& path) {
  std::error_code ec;
  // The error_code forms don't throw. The size is checked again because the file can vanish
  // between the two calls.
  if (!fs::is_regular_file(path, ec)) return 0;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : int64_t(size);
}

}  // namespace tulvo::jobs
