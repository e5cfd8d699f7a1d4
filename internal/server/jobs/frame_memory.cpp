#include "internal/server/jobs/frame_memory.h"

#include <malloc.h>

#include <mutex>

namespace tulvo::jobs {

namespace {

std::mutex mappingMu;
int mapping = 0;  // renders running

void threshold([[maybe_unused]] size_t bytes) {
#ifdef __GLIBC__
  // A fixed threshold also ends glibc's lifting of it.
  ::mallopt(M_MMAP_THRESHOLD, int(bytes));
#endif
}

}  // namespace

void MapFrameBlocks() {
  threshold(kHeldBlock);
#ifdef __GLIBC__
  // As glibc's own lifting would: free memory at an arena's top is given
  // back only past twice the threshold, not after every large block freed.
  ::mallopt(M_TRIM_THRESHOLD, int(2 * kHeldBlock));
#endif
}

FrameBlocksMapped::FrameBlocksMapped() {
  std::lock_guard lock(mappingMu);
  if (mapping++ == 0) threshold(kMappedBlock);
}

FrameBlocksMapped::~FrameBlocksMapped() {
  std::lock_guard lock(mappingMu);
  if (--mapping == 0) threshold(kHeldBlock);
}

}  // namespace tulvo::jobs
