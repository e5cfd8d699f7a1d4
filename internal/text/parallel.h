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

// Runs fn over the parts SplitRange(n, Share()) gives and returns when all
// are done; a single part runs on the caller. An exception from a part is
// thrown again here once every part has finished.
void Parallel(int n, const std::function<void(int lo, int hi)>& fn);

// Runs work on up to Share() workers at once, no more than n; each calls
// next() for the next item of [0, n) to do, until it answers -1. A worker
// the system holds up so holds back only the item it has, not a fixed
// share of them.
void Claiming(int n, const std::function<void(const std::function<int()>& next)>& work);

// The processors that Parallel splits this thread's work over: Procs()
// unless a CoreShare on this thread says less. Parts run on the worker
// threads keep the share of the call that made them.
int Share();

// While it lives, Parallel on this thread splits over at most procs (at
// least 1): several drawers at once each take a share of the machine, so
// together they ask for its cores and no more.
class CoreShare {
 public:
  explicit CoreShare(int procs);
  ~CoreShare();
  CoreShare(const CoreShare&) = delete;
  CoreShare& operator=(const CoreShare&) = delete;

 private:
  int was_;
};

}  // namespace tulvo::text
