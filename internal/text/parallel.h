// Splitting a loop over worker tasks. Callers hand functions that touch
// disjoint parts of shared pictures, so the parts need no locking.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tulvo::text {

// The logical processors of the machine, read once at start.
int Procs();

// The contiguous parts [lo, hi) that Parallel runs [0, n) in on a machine of
// procs processors: one part (0, n) when fewer than two parts of at least 16
// items fit, else k = min(procs, n / 16) parts, part i from n·i/k.
std::vector<std::pair<int, int>> SplitRange(int n, int procs);

// Runs fn over the parts SplitRange(n, Procs()) gives and returns when all
// are done; a single part runs on the caller. An exception from a part is
// thrown again here once every part has finished.
void Parallel(int n, const std::function<void(int lo, int hi)>& fn);

}  // namespace tulvo::text
