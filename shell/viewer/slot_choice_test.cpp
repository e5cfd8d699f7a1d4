/*
 * Checks the choice of slot against a table of small slot lists, and the header parsing against
 * bytes set by hand.
 */
#include "shell/viewer/slot_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace tulvo::shell {
namespace {

TEST(ChooseSlot, Cases) {
  const uint32_t G = 5;
  struct Case {
    const char* what;
    std::vector<SlotHead> slots;
    int32_t target, dir;
    std::optional<int> chosen;
  };
  // In the case of the far ends the gaps are 4294967295 and 1, so slot 1 wins. A 32-bit difference
  // would wrap the first to -1, whose size ties with 1, and slot 0 would win as the lower index.
  const Case cases[] = {
      {"exact frame", {{2, 9, G}, {2, 10, G}}, 10, 0, 1},
      {"never written or being written", {{0, 10, G}, {3, 10, G}}, 10, 1, std::nullopt},
      {"another generation, same frame", {{2, 10, G - 1}}, 10, 0, std::nullopt},
      {"still takes the exact frame alone", {{2, 9, G}, {2, 11, G}}, 10, 0, std::nullopt},
      {"forwards: nearest below", {{2, 7, G}, {2, 9, G}, {2, 11, G}}, 10, 1, 1},
      {"backwards: nearest above", {{2, 7, G}, {2, 13, G}, {2, 11, G}}, 10, -1, 2},
      {"forwards ignores frames ahead", {{2, 11, G}}, 10, 1, std::nullopt},
      {"tie: lower index", {{4, 8, G}, {2, 8, G}}, 10, 1, 0},
      {"two exact frames: lower index", {{2, 1, G}, {2, 10, G}, {6, 10, G}}, 10, 1, 1},
      {"exact beats a nearer candidate earlier", {{2, 9, G}, {2, 10, G}}, 10, 1, 1},
      {"far ends do not wrap", {{2, INT32_MIN, G}, {2, INT32_MAX - 1, G}}, INT32_MAX, 1, 1},
      {"no slots", {}, 0, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseSlot(c.slots, G, c.target, c.dir), c.chosen) << c.what;
}

TEST(ParseSlots, ReadsLittleEndianHeaders) {
  std::vector<uint8_t> b(64, 0);
  // The second header starts at byte 32. Its four 0xff bytes make frame -1, and 7 and 1 sit in the
  // lowest byte of their words.
  b[32] = 4, b[36] = 0xff, b[37] = 0xff, b[38] = 0xff, b[39] = 0xff, b[40] = 7, b[44] = 1;
  auto s = ParseSlots(b);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].seq, 4u);
  EXPECT_EQ(s[1].frame, -1);
  EXPECT_EQ(s[1].gen, 7u);
  EXPECT_EQ(s[1].flag, 1u);
}

}  // namespace
}  // namespace tulvo::shell
