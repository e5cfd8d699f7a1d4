// How the process's allocator holds frame-sized blocks.
#pragma once

#include <cstddef>

namespace tulvo::jobs {

// The smallest block the allocator maps from the system while a render
// runs, so that freeing it gives its pages straight back.
constexpr size_t kMappedBlock = size_t(1) << 20;

// The smallest block it maps at other times: glibc's own ceiling for the
// threshold it lifts by itself.
constexpr size_t kHeldBlock = size_t(32) << 20;

// Fixes the allocator's threshold for mapping a block from the system at
// kHeldBlock, and for giving back an arena's free top at twice that, so
// that blocks below it are kept in the arenas and used again: an edit of a
// long timeline makes and drops megabytes of them, and taking each fresh
// from the system cost it nearly half its time. glibc otherwise lifts the
// threshold to the size of the first large block freed. Call once at
// start, before any thread.
void MapFrameBlocks();

// While one lives, blocks of kMappedBlock and more come from the system
// and go back to it when freed: a render's frames are made on threads of
// their own, whose arenas would keep them at rest, and each render left
// the backend hundreds of MiB larger.
class FrameBlocksMapped {
 public:
  FrameBlocksMapped();
  ~FrameBlocksMapped();
  FrameBlocksMapped(const FrameBlocksMapped&) = delete;
  FrameBlocksMapped& operator=(const FrameBlocksMapped&) = delete;
};

}  // namespace tulvo::jobs
