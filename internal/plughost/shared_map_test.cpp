#include "internal/plughost/shared_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace tulvo::plughost {
namespace {

// What is copied into the mapping is what the file holds, across a growth
// that maps it anew; a smaller reserve keeps the file and the mapping.
TEST(SharedMap, GrowsWithTheFileAndSharesItsBytes) {
  errs::Result<SharedFile> shm = SharedFile::Make("tulvo-gpu");
  ASSERT_TRUE(shm) << shm.error().message();
  SharedMap map(*shm);
  EXPECT_TRUE(map.Bytes().empty());

  ASSERT_TRUE(map.Reserve(4096));
  EXPECT_EQ(map.Bytes().size(), 4096u);
  EXPECT_EQ(*shm->Size(), 4096u);
  map.Bytes()[4095] = std::byte{7};

  ASSERT_TRUE(map.Reserve(3 << 20));
  EXPECT_EQ(*shm->Size(), 3u << 20);
  EXPECT_EQ(map.Bytes()[4095], std::byte{7});
  map.Bytes()[(3 << 20) - 1] = std::byte{9};
  std::vector<std::byte> read(2);
  ASSERT_TRUE(shm->ReadAt((3 << 20) - 2, read));
  EXPECT_EQ(read[1], std::byte{9});
  ASSERT_TRUE(shm->WriteAt(10, std::vector<std::byte>{std::byte{5}}));
  EXPECT_EQ(map.Bytes()[10], std::byte{5});

  ASSERT_TRUE(map.Reserve(100));
  EXPECT_EQ(map.Bytes().size(), 3u << 20);
  EXPECT_EQ(*shm->Size(), 3u << 20);
}

}  // namespace
}  // namespace tulvo::plughost
