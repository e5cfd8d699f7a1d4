/*
 * Checks the WAV bytes at fixed offsets, first the header and then the sample values. Small
 * readers pull integers out of the string, and expected values are written out as numbers instead
 * of being computed with the writer's own formula. Empty channels are covered too and must give a
 * bare header.
 */
#include "internal/audio/wav.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tulvo::audio {
namespace {

// memcpy works at unaligned offsets but keeps the host's byte order, so the expected values hold
// on a little-endian machine. The bytes read must lie inside b.
uint32_t u32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

uint16_t u16(const std::string& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

int16_t s16(const std::string& b, size_t at) { return int16_t(u16(b, at)); }

TEST(WavOf, WritesTheCanonicalHeader) {
  const std::string b = WavOf(std::vector<double>(10, 0.0), std::vector<double>(10, 0.0));
  // Ends the test on a wrong size, so the reads below stay inside the string.
  ASSERT_EQ(b.size(), 44u + 40);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(b, 4), 36u + 40);
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(b, 16), 16u);
  EXPECT_EQ(u16(b, 20), 1);
  EXPECT_EQ(u16(b, 22), 2);
  EXPECT_EQ(u32(b, 24), 48000u);
  EXPECT_EQ(u32(b, 28), 192000u);
  EXPECT_EQ(u16(b, 32), 4);
  EXPECT_EQ(u16(b, 34), 16);
  EXPECT_EQ(b.substr(36, 4), "data");
  EXPECT_EQ(u32(b, 40), 40u);
  EXPECT_EQ(WavOf({}, {}).size(), 44u);
}

TEST(WavOf, RoundsAndClampsEachSampleLeftThenRight) {
  struct Case {
    double v;
    int16_t want;
  } cases[] = {
      {0, 0},         {1, 32767},       {-1, -32767},
      {1.5, 32767},   {-1.5, -32767},   {0.5, 16384},  // 16383.5, away from zero
      {-0.5, -16384}, {1.0 / 32767, 1}, {0.4 / 32767, 0},
  };
  std::vector<double> left, right;
  // The right channel gets the negated value, so swapped channels or uneven rounding of negative
  // values would show.
  for (const Case& c : cases) left.push_back(c.v), right.push_back(-c.v);
  const std::string b = WavOf(left, right);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Frame 1 has its left sample at byte 48 and its right one at 50.
    EXPECT_EQ(s16(b, 44 + 4 * i), cases[i].want) << cases[i].v;
    EXPECT_EQ(s16(b, 46 + 4 * i), -cases[i].want) << -cases[i].v;
  }
}

}  // namespace
}  // namespace tulvo::audio
