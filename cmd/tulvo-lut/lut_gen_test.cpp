/*
 * Compares the committed cube file byte for byte with what HableCube() builds now, so a change to
 * the curve, the grid size or the number format fails until it is regenerated.
 */
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "cmd/tulvo-lut/hable.h"

namespace tulvo::lut {
namespace {

TEST(HableCube, TheCarriedTableIsTheGeneratorsOutput) {
  std::ifstream in(std::string(TULVO_SOURCE_DIR) + "/internal/render/pq2020-709-hable.cube",
                   std::ios::binary);
  ASSERT_TRUE(in) << "no carried table";
  const std::string carried((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(carried == HableCube()) << "the table differs from its generator: run make lut";
}

}  // namespace
}  // namespace tulvo::lut
