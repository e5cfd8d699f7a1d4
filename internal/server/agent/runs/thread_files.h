// Reading conversations back from the agent folder's thread files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/agent/runs/records.h"

namespace tulvo::runs {

// At most this many runs are held in memory, and read when a project opens.
inline constexpr size_t kHeldRuns = 200;

// The runs of one thread file, with their pictures read back in. A missing
// file is an error of kind notFound.
errs::Result<std::vector<Run>> readThread(const std::string& folder, const std::string& path);

struct ThreadsRead {
  std::vector<Run> runs;
  int64_t highest = 0;  // the highest run number in the files' names
};

// The runs of the newest thread files, whole files until at least kHeldRuns
// runs are gathered. A file that can't be read is logged and skipped.
ThreadsRead readThreads(const std::string& folder);

// Readies a run read from disk: one still running there was cut short, so
// it is marked paused at the time given.
void Settle(Run& run, std::chrono::system_clock::time_point now);

// Orders runs by their start, oldest first, keeping the order of runs that
// started at the same time.
void OrderByStart(std::vector<Run>& runs);

}  // namespace tulvo::runs
