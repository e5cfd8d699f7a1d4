/*
 * Checks the adjustment command through Apply: what it refuses, the clip it makes and the track it
 * picks when none is named. Commands are built directly as Op values, and expected ids such as
 * c103 depend on the order in which the edit mints them. Changing the fixture's clips or the order
 * of clearing and making therefore changes the expected strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/layout_test.h"
#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;

const Sources& sources() {
  static const Sources s = tableOf({sourceOf("s1", 1000)});
  return s;
}

// An empty track leaves the choice of track to the command.
Op adjustment(int64_t at, int64_t len, std::string track = "") {
  Op o;
  o.op = "adjustment";
  o.at = at;
  o.len = len;
  o.track = std::move(track);
  o.grade.emplace().exposure = 1;  // not read: only set grades a layer
  return o;
}

// V1: a[0,100); V2: b[20,40); V3, locked, on top; A1.
Timeline fixture() {
  return timelineOf({trackOf("V1"), trackOf("V2"), trackOf("V3", true), trackOf("A1")},
                    {clipOn("a", "V1", 0, 100), clipOn("b", "V2", 20, 20)});
}

TEST(AdjustmentCommand, RefusesWithoutAPlaceALengthOrAVideoTrack) {
  struct Case {
    Op op;
    std::string want;
  };
  // The length case is one frame past kMadeLenMax, and negative places and zero lengths share one
  // refusal.
  const std::vector<Case> cases{
      {adjustment(0, 0), "an adjustment layer needs a place (at) and a length (len)"},
      {adjustment(-1, 10), "an adjustment layer needs a place (at) and a length (len)"},
      {adjustment(0, kMadeLenMax + 1), "an adjustment layer is at most 1048576 frames long"},
      {adjustment(0, 10, "A1"), "A1 is not a video track"},
      {adjustment(0, 10, "V3"), "track V3 is locked"},
  };
  for (const Case& tc : cases) {
    Applied r = Apply(sources(), fixture(), {tc.op});
    ASSERT_FALSE(r.ok()) << tc.want;
    EXPECT_EQ(r.error().Msg, tc.want);
  }
  Applied missing = Apply(sources(), fixture(), {adjustment(0, 10, "V9")});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Hint, "timeline.track_add (kind video or audio) adds one");
}

// The layer lands inside a[0,100), which is split around it: [0,40) keeps its id and [60,100)
// becomes a new clip that still starts at source frame 60.
TEST(AdjustmentCommand, MakesABareLayerOnTheTrackItIsGiven) {
  Applied r = Apply(sources(), fixture(), {adjustment(40, 20, "V1")});
  ASSERT_TRUE(r.ok()) << r.error().Msg;
  // The cut-away parts are minted before the layer.
  EXPECT_EQ(layout(r.timeline(), "V1"), "a[0,40)@0 c103[40,60)@0 c102[60,100)@60");
  Clip want;
  want.id = "c103";
  want.track = "V1";
  want.at = 40;
  want.len = 20;
  want.adjustment = true;
  const Clip* made = clip(r.timeline(), "c103");
  ASSERT_NE(made, nullptr);
  // Comparing the whole JSON catches any extra field, such as the grade that the command carried.
  EXPECT_EQ(jsonform::toJSON(*made), jsonform::toJSON(want));
}

TEST(AdjustmentCommand, WithoutATrackTakesTheTopFreeOneOrAddsOne) {
  // Ranges are half-open, so a layer at 40 fits right after b[20,40) and ends at 40 + 1048576 =
  // 1048616. The locked V3 is passed over.
  Applied free = Apply(sources(), fixture(), {adjustment(40, kMadeLenMax)});
  ASSERT_TRUE(free.ok()) << free.error().Msg;
  EXPECT_EQ(layout(free.timeline(), "V2"), "b[20,40)@0 c101[40,1048616)@0");
  // [30,35) overlaps clips on V1 and V2, and V3 is locked, so a fifth track is added.
  Applied busy = Apply(sources(), fixture(), {adjustment(30, 5)});
  ASSERT_TRUE(busy.ok()) << busy.error().Msg;
  EXPECT_EQ(busy.timeline().tracks.size(), 5u);
  const Clip* made = clip(busy.timeline(), "c101");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->track, "V4");
}

}  // namespace
}  // namespace tulvo::engine
