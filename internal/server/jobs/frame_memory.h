// How the process's allocator holds frame-sized blocks.
#pragma once

#include <cstddef>

namespace tulvo::jobs {

// The smallest block the allocator maps from the system on its own, so
// that freeing it gives its pages straight back.
constexpr size_t kMappedBlock = size_t(1) << 20;

// Blocks of kMappedBlock and more come from the system and go back to it
// when freed. glibc otherwise lifts that threshold to the size of the
// first large block freed, after which a render's frames are carved out
// of its threads' arenas, which keep them at rest: each render left the
// backend hundreds of MiB larger. Call once at start, before any thread.
void MapFrameBlocks();

}  // namespace tulvo::jobs
