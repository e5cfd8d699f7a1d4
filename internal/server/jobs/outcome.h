// What a render that ended tells the telemetry client: its usage event,
// the first-export milestone or the failure's report.
#pragma once

#include <string>

#include "internal/server/host/host.h"
#include "internal/server/jobs/job.h"

namespace tulvo::jobs {

// The word for a range of that many seconds: under15s, under1m, under5m,
// under30m or over30m.
std::string LengthWord(double seconds);

// Reports the job, which ended done or failed, to the host's telemetry
// client; nothing without one. fps is its timeline's rate as it is now (24
// when the timeline is gone).
void ReportOutcome(const server::TelemetrySlots& telemetry, const Job& job, double fps);

}  // namespace tulvo::jobs
