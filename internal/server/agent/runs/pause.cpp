/*
 * Pauses a run in place: open cards are closed first, then the status moves and the step that
 * tells why goes last.
 */
#include "internal/server/agent/runs/pause.h"

#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

void MarkPaused(Run& run, const std::string& why, std::chrono::system_clock::time_point at) {
  // Without this a second call would add another pause step.
  if (run.status == "paused") return;
  for (Step& s : run.steps)
    if (Waiting(s.status)) s.To("expired");
  run.To("paused");
  run.error.clear();
  run.steps.push_back(
      Step{.kind = "pause", .text = why, .status = "paused", .time = textfmt::RFC3339Nano(at)});
}

}  // namespace tulvo::runs
