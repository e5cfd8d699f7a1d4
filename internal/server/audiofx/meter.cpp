/*
 * Runs FFmpeg's ebur128 filter over a stretch of a timeline's mix and turns the text it prints
 * into a Meter. measure builds the sound graph, appends the filter, runs the process within the
 * time left and hands its output to readMeter, which takes the totals from the summary and a step
 * from each running line. Parsing has no failure of its own: an unreadable total becomes NaN and
 * an unreadable step value -120.
 */
#include "internal/server/audiofx/meter.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "internal/osproc/run.h"
#include "internal/server/audiofx/effects.h"
#include "internal/server/host/opcall.h"
#include "internal/server/jobs/meter_summary.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::audiofx {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr double kFloor = -120;
constexpr size_t kTail = 300;

// A summary value; "-inf" is silence, a missing one NaN.
double summaryValue(const std::string& s) {
  if (s == "-inf") return -std::numeric_limits<double>::infinity();
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must use up the whole string: "-14.2x" stops at the x and gives NaN rather than
  // -14.2.
  return s.empty() || ec != std::errc() || end != s.data() + s.size() ? kNone : v;
}

// A running line's value; anything not a finite number is the floor.
double stepValue(const std::string& s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars accepts "nan" and "-inf" as numbers without an error, so the finite test is what
  // sends them to the floor.
  return ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) ? kFloor : v;
}

// What FFmpeg printed, trimmed, its end kept when long.
std::string tailOf(std::string_view out) {
  std::string s = textfmt::TrimSpace(out);
  if (s.size() > kTail) return "…" + s.substr(s.size() - kTail);
  return s;
}

}  // namespace

double rateOf(const engine::Timeline& t) { return t.fps > 0 ? t.fps : 24; }

Meter readMeter(std::string_view out) {
  // Compiled once, on the first call. RE2's dot does not match a newline, so the lazy part can't
  // run on from one line's loudness to a later line's FTPK.
  static const RE2 step{
      R"(t:\s*([\d.]+)\s+TARGET:\S+\s+LUFS\s+M:\s*(-?[\d.]+|nan|-?inf)\s+S:\s*(-?[\d.]+|nan|-?inf))"
      R"(.*?FTPK:\s*(-?[\d.]+|-?inf)\s+(-?[\d.]+|-?inf))"};
  const jobs::MeterSummary summary = jobs::MeterSummaryOf(out);
  Meter m{.lufs = summaryValue(summary.lufs),
          .peak = summaryValue(summary.peak),
          .lra = summaryValue(summary.lra)};
  re2::StringPiece rest(out.data(), out.size());
  std::string t, mom, shortTerm, left, right;
  while (RE2::FindAndConsume(&rest, step, &t, &mom, &shortTerm, &left, &right)) {
    const double l = stepValue(left), r = stepValue(right);
    m.steps.push_back({.t = stepValue(t), .m = stepValue(mom), .pk = std::max(l, r)});
    m.chans.emplace_back(l, r);
  }
  return m;
}

errs::Result<Meter> measure(const server::Server& s, std::stop_token stop,
                            Clock::time_point deadline, std::shared_ptr<engine::Engine> e,
                            std::shared_ptr<const engine::Timeline> t, int64_t from, int64_t to,
                            const jobs::ClipFilter& keep) {
  if (!e) return errs::Error(errs::Kind::conflict, "no project is open");
  auto g = jobs::SoundGraph(
      s, e, t,
      {.from = from, .to = to, .full = false, .firstInput = 0, .keep = keep, .limit = false},
      Effects(s, e));
  if (!g) return g.error();
  std::vector<std::string> args = {"-nostdin", "-hide_banner"};
  std::string graph = g->graph;
  // With no sound to mix, the graph is replaced by silence. anullsrc has no end of its own, so
  // atrim bounds it: 50 frames at 25 fps make 2 s.
  if (g->inputs.empty()) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"});
    graph =
        fmt::format("[0:a]atrim=duration={}[aout]", server::Secs(double(to - from) / rateOf(*t)));
  } else {
    args.insert(args.end(), g->inputs.begin(), g->inputs.end());
  }
  // peak=true makes the filter print the true peaks that readMeter needs. The null output discards
  // the sound, since the printed text is the result.
  args.insert(args.end(), {"-filter_complex", graph + ";[aout]ebur128=peak=true[m]", "-map", "[m]",
                           "-f", "null", "-"});
  // Several runs may share one deadline, so this one gets what the earlier ones left; a deadline
  // already past gives zero, not a negative time.
  const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
  auto ran = osproc::CombinedOutput(std::move(stop), left, "ffmpeg", std::move(args));
  if (!ran.status) {
    // A run that was stopped, or that said nothing, is told by its own error.
    const errs::Error& why = ran.status.error();
    std::string said = tailOf(ran.output);
    if (osproc::GaveUp(why) || said.empty()) said = why.message();
    return errs::Error(why.kind(), "the mix could not be measured: " + said);
  }
  return readMeter(ran.output);
}

}  // namespace tulvo::audiofx
