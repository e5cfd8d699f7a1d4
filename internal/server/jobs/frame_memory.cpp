#include "internal/server/jobs/frame_memory.h"

#include <malloc.h>

namespace tulvo::jobs {

void MapFrameBlocks() {
#ifdef __GLIBC__
  // A fixed threshold also ends glibc's lifting of it.
  ::mallopt(M_MMAP_THRESHOLD, int(kMappedBlock));
#endif
}

}  // namespace tulvo::jobs
