#include "internal/engine/eval/gaps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tulvo::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

SaidWord word(int64_t at, int64_t end, const char* text, const char* clip = "c1") {
  return SaidWord{.at = at, .end = end, .text = text, .clip = clip, .src = "s"};
}

TEST(Gaps, ShortensPausesLeavingKeep) {
  const std::vector<SaidWord> gap{word(90, 100, "so"), word(130, 140, "then")};
  EXPECT_THAT(Gaps(gap, 12, 6, true), ElementsAre(CutRange{103, 127}));
  EXPECT_THAT(Gaps(gap, 12, 5, true), ElementsAre(CutRange{102, 127}));
  EXPECT_THAT(Gaps(gap, 12, 7, true), ElementsAre(CutRange{103, 126}));
  EXPECT_THAT(Gaps(gap, 12, 0, true), ElementsAre(CutRange{100, 130}));
  EXPECT_THAT(Gaps(gap, 12, -4, true), ElementsAre(CutRange{100, 130}));
  EXPECT_THAT(Gaps({word(90, 100, "so"), word(112, 140, "then")}, 12, 6, true), IsEmpty());
  // Words of different clips never give a range between them.
  EXPECT_THAT(Gaps({word(90, 100, "so"), word(130, 140, "then", "c2")}, 12, 6, true), IsEmpty());
  // A keep larger than the pause leaves nothing to cut.
  EXPECT_THAT(Gaps(gap, 12, 40, true), IsEmpty());
  EXPECT_THAT(Gaps({}, 12, 6, true), IsEmpty());
}

TEST(Gaps, TakesFillersWithTheSilenceAround) {
  const std::vector<SaidWord> words{word(0, 10, "so"), word(20, 26, "um"), word(40, 50, "right")};
  EXPECT_THAT(Gaps(words, 12, 6, true), ElementsAre(CutRange{13, 37}));
  EXPECT_THAT(Gaps(words, 12, 6, false), ElementsAre(CutRange{29, 37}));
  // A filler reaches back at most pause frames, and alone in its clip
  // takes just itself.
  EXPECT_THAT(Gaps({word(0, 10, "so"), word(100, 106, "Uh,"), word(110, 120, "yes")}, 12, 6, true),
              ElementsAre(CutRange{88, 107}));
  EXPECT_THAT(
      Gaps({word(0, 10, "so", "c0"), word(20, 26, "um"), word(40, 50, "ok", "c2")}, 12, 6, true),
      ElementsAre(CutRange{20, 26}));
}

TEST(Gaps, MergesAndAnswersLatestFirst) {
  const std::vector<SaidWord> words{word(0, 10, "a"),   word(40, 50, "b"),   word(52, 56, "um"),
                                    word(56, 60, "uh"), word(100, 110, "c"), word(200, 210, "d")};
  // No pause is taken next to a filler; the two fillers' ranges touch and
  // merge into one.
  EXPECT_THAT(Gaps(words, 12, 6, true),
              ElementsAre(CutRange{113, 197}, CutRange{52, 97}, CutRange{13, 37}));
}

}  // namespace
}  // namespace tulvo::engine
