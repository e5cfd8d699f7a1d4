/*
 * Checks how keyframes follow a clip's masks when the list changes, and the helpers that find the
 * removed mask and read a keyed name. Small builders make masks told apart by x and keys told
 * apart by value, and the results are compared as text. The grade, sound and layer rules are not
 * exercised here.
 */
#include "internal/engine/edit/finish.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tulvo::engine {
namespace {

using ::testing::ElementsAre;

Mask rect(double x) {
  Mask m;
  m.shape = "rect";
  m.w = m.h = 0.5;
  m.x = x;
  m.opacity = 1;
  return m;
}

// Keys of masks 0, 1 and 2 and of one plain value, each told by its v.
Anim keyed() {
  return {{"mask0.x", {Key{0, 0, ""}}},
          {"mask1.feather", {Key{0, 1, ""}}},
          {"mask2.x", {Key{0, 2, ""}}},
          {"opacity", {Key{0, 9, ""}}}};
}

// Joins name and value so a case shows where keys ended up and whose they were: "mask1.x=2" is old
// mask 2's key, now under place 1.
std::vector<std::string> names(const Anim& a) {
  std::vector<std::string> out;
  for (const auto& [name, keys] : a) out.push_back(name + "=" + std::to_string(int(keys[0].v)));
  return out;
}

TEST(MaskKeysAfter, FollowsTheMasksThatStay) {
  const std::vector<Mask> three{rect(0), rect(1), rect(2)};
  Mask changed = rect(1);
  // Differs from rect(1) in one field only, which is enough to stop the change counting as a plain
  // removal.
  changed.invert = true;
  struct Case {
    std::vector<Mask> now;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases{
      {{rect(0), rect(2)}, {"mask0.x=0", "mask1.x=2", "opacity=9"}},
      {{rect(0), rect(1)}, {"mask0.x=0", "mask1.feather=1", "opacity=9"}},
      // Not one mask taken out: the first ones keep their keys.
      {{rect(0), changed}, {"mask0.x=0", "mask1.feather=1", "opacity=9"}},
      {{rect(2)}, {"mask0.x=0", "opacity=9"}},
      {{rect(1)}, {"mask0.x=0", "opacity=9"}},
      // Added or reordered masks never move keys.
      {{rect(0), rect(1), rect(2), rect(3)}, names(keyed())},
      {{rect(2), rect(1), rect(0)}, names(keyed())},
  };
  for (const Case& tc : cases) EXPECT_EQ(names(maskKeysAfter(keyed(), three, tc.now)), tc.want);
}

TEST(MaskKeysAfter, DropsKeysOfMasksTheClipDidNotHaveAndKeepsOtherNames) {
  Anim a{{"mask5.x", {Key{0, 5, ""}}},
         {"mask", {Key{0, 6, ""}}},
         {"maskab.x", {Key{0, 7, ""}}},
         {"mask1.x", {Key{0, 1, ""}}}};
  // Mask 0 goes, so mask 1's key moves to place 0. "mask5.x" is dropped because there were two
  // masks, while "mask" and "maskab.x" do not parse as mask values and stay.
  EXPECT_THAT(names(maskKeysAfter(a, {rect(0), rect(1)}, {rect(1)})),
              ElementsAre("mask=6", "mask0.x=1", "maskab.x=7"));
}

TEST(RemovedAt, FindsTheOneMaskTakenOut) {
  EXPECT_EQ(removedAt({rect(0), rect(1), rect(2)}, {rect(0), rect(2)}), 1);
  // Either equal mask could be the one removed; the first is reported.
  EXPECT_EQ(removedAt({rect(0), rect(0)}, {rect(0)}), 0);
  EXPECT_EQ(removedAt({rect(0), rect(1)}, {rect(2)}), -1);
  EXPECT_EQ(removedAt({rect(0), rect(1), rect(2)}, {rect(0)}), -1);
  Mask other = rect(0);
  other.points = {{0.5, 0.5}};
  EXPECT_FALSE(sameMask(rect(0), other));
}

TEST(MaskKey, ReadsTheNumberAndTheRest) {
  const auto k = maskKey("mask12.x.y");
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->n, 12);
  EXPECT_EQ(k->rest, "x.y");
  // Covers a missing dot, a missing number, a sign, letters, a number too large and the wrong
  // case.
  for (const char* name :
       {"mask", "mask.x", "mask-1.x", "maskx.y", "mask99999999999999999999.x", "Mask0.x"})
    EXPECT_FALSE(maskKey(name).has_value()) << name;
}

}  // namespace
}  // namespace tulvo::engine
