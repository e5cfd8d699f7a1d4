/*
 * Turns an ended render into telemetry: one usage event, then either the first-export milestone or
 * an error report. A job that is neither done nor failed sends nothing.
 */
#include "internal/server/jobs/outcome.h"

#include <chrono>
#include <cmath>

#include "internal/textfmt/textfmt.h"

namespace tulvo::jobs {

std::string LengthWord(double seconds) {
  if (seconds < 15) return "under15s";
  if (seconds < 60) return "under1m";
  if (seconds < 300) return "under5m";
  if (seconds < 1800) return "under30m";
  return "over30m";
}

void ReportOutcome(const server::TelemetrySlots& telemetry, const Job& job, double fps) {
  const bool done = job.status == "done";
  if (!done && job.status != "failed") return;
  // The range is start and end, so {0, 1200} is 1200 frames, or 40 seconds at 30 fps. Without a
  // full range the count is 0 and the length word is "under15s".
  const int64_t frames = job.range.size() == 2 ? job.range[1] - job.range[0] : 0;
  const double rate = fps > 0 ? fps : 24;
  int64_t seconds = 0;
  auto created = textfmt::ParseRFC3339(job.created), finished = textfmt::ParseRFC3339(job.finished);
  if (created && finished)
    seconds = std::chrono::duration_cast<std::chrono::seconds>(*finished - *created).count();
  telemetry.Send("render_done", {{"format", job.encoder},
                                 {"length", LengthWord(double(frames) / rate)},
                                 {"seconds", seconds},
                                 {"gpu", job.engine == "gpu"},
                                 {"ok", done}});
  if (done)
    telemetry.Reach("first_export");
  else
    telemetry.Report("render", job.encoder, job.error);
}

}  // namespace tulvo::jobs
