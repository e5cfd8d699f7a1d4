#include "internal/server/jobs/frame_memory.h"

#include <malloc.h>

#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::jobs {
namespace {

// Frames made and freed on threads of their own, as a render's are, leave
// nothing in the arenas: glibc's own rule kept all but the first.
TEST(MapFrameBlocksTest, FreedFramesLeaveTheArenas) {
  MapFrameBlocks();
  const struct mallinfo2 before = ::mallinfo2();
  for (int i = 0; i < 4; ++i)
    std::thread([] {
      std::vector<uint8_t> frame(8 * kMappedBlock, 1);
      volatile uint8_t last = frame.back();
      (void)last;
    }).join();
  const struct mallinfo2 after = ::mallinfo2();
  EXPECT_EQ(after.hblkhd, before.hblkhd);  // every mapped frame unmapped
  EXPECT_LT(after.arena, before.arena + kMappedBlock);
}

}  // namespace
}  // namespace tulvo::jobs
