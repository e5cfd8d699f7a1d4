#include "internal/server/jobs/frame_memory.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::jobs {
namespace {

// Frames made and freed on threads of their own, as a render's are: while
// a render runs they leave nothing in the arenas (glibc's own rule kept all
// but the first); at other times blocks below the held size are kept for
// the next, and none is mapped.
TEST(MapFrameBlocksTest, FreedFramesLeaveTheArenasOnlyWhileARenderRuns) {
  MapFrameBlocks();
  for (bool rendering : {true, false}) {
    std::optional<FrameBlocksMapped> mapped;
    if (rendering) mapped.emplace();
    const struct mallinfo2 before = ::mallinfo2();
    size_t mappedMost = before.hblkhd;
    for (int i = 0; i < 4; ++i)
      std::thread([&] {
        std::vector<uint8_t> frame(8 * kMappedBlock, 1);
        volatile uint8_t last = frame.back();
        (void)last;
        mappedMost = std::max(mappedMost, ::mallinfo2().hblkhd);
      }).join();
    const struct mallinfo2 after = ::mallinfo2();
    EXPECT_EQ(after.hblkhd, before.hblkhd) << rendering;  // every mapped frame unmapped
    if (rendering) {
      EXPECT_GE(mappedMost, before.hblkhd + 8 * kMappedBlock) << "the frame was mapped";
      EXPECT_LT(after.arena, before.arena + kMappedBlock);
    } else {
      EXPECT_EQ(mappedMost, before.hblkhd) << "a block below the held size is never mapped";
    }
  }
}

// A second render ending does not end the mapping for one still running.
TEST(MapFrameBlocksTest, MappingLastsUntilTheLastRenderEnds) {
  MapFrameBlocks();
  auto mappedFor = [] {
    const size_t before = ::mallinfo2().hblkhd;
    std::vector<uint8_t> frame(2 * kMappedBlock, 1);
    return ::mallinfo2().hblkhd > before;
  };
  std::optional<FrameBlocksMapped> first(std::in_place);
  {
    FrameBlocksMapped second;
    EXPECT_TRUE(mappedFor());
  }
  EXPECT_TRUE(mappedFor()) << "the first render still runs";
  first.reset();
  EXPECT_FALSE(mappedFor());
}

}  // namespace
}  // namespace tulvo::jobs
