// Pausing an agent run when the host stops for a restart, an update or a
// crash.
#pragma once

#include <chrono>
#include <string>

#include "internal/server/agent/runs/records.h"

namespace tulvo::runs {

// Marks the run paused in place: its waiting cards expire, its status
// becomes "paused" with the error cleared, and one "pause" step tells why.
// A run already paused is left as it is. The caller holds the runs' lock.
void MarkPaused(Run& run, const std::string& why, std::chrono::system_clock::time_point at);

}  // namespace tulvo::runs
