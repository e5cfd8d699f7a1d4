#include "internal/engine/edit/multicam.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/edit/structure_fixture_test.h"
#include "internal/engine/model/layout_test.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

using namespace testing;

// Two long cameras, one that stopped early and a still.
const Sources& sources() {
  static const Sources s = [] {
    Source still = sourceOf("card", 1, true, false);
    still.still = true;
    return tableOf({sourceOf("camA", 3000), sourceOf("camB", 3000), sourceOf("camC", 150), still});
  }();
  return s;
}

const std::vector<Angle> kTwo{{"camA", 12, "A"}, {"camB", -8, "B"}};

Timeline empty() {
  return timelineOf({trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")});
}

Op multicamOf(std::vector<Angle> angles, int64_t in, int64_t len, int64_t at) {
  Op op;
  op.op = "multicam";
  op.angles = std::move(angles);
  op.in = in;
  op.len = len;
  op.at = at;
  return op;
}

Op angleOf(std::string clip, std::optional<int64_t> angle, bool sound = false) {
  Op op;
  op.op = "angle";
  op.clip = std::move(clip);
  op.angle = angle;
  op.sound = sound;
  return op;
}

// The group of kTwo from group frame 100, 40 frames at 0: picture c102 on
// V1, sound c103 on A1 (linked by l101), both showing angle 0 from camA's
// frame 112.
Timeline group() { return appliedOn(sources(), empty(), multicamOf(kTwo, 100, 40, 0)); }

TEST(Multicam, PlacesTheFirstAngleCarryingEveryAngle) {
  const Timeline t = group();
  EXPECT_EQ(layout(t, "V1"), "c102[0,40)@112");
  EXPECT_EQ(layout(t, "A1"), "c103[0,40)@112");
  for (const char* id : {"c102", "c103"}) {
    const Clip& c = *clip(t, id);
    EXPECT_EQ(c.src, "camA") << id;
    EXPECT_EQ(c.angle, 0) << id;
    EXPECT_EQ(c.angles, kTwo) << id;
    EXPECT_EQ(c.link, "l101") << id;
  }
  EXPECT_EQ(clip(t, "c102")->media, "v1");
}

TEST(Multicam, AClipOfTheFirstCameraInTheSamePlaceJoinsUnlessLocked) {
  Timeline t = empty();
  t.tracks.push_back(trackOf("V3", true));
  t.clips = {clipOn("c1", "V2", 0, 40, 500, "camA"), clipOn("c2", "V3", 0, 40, 500, "camA"),
             clipOn("c3", "V2", 40, 41, 500, "camA")};
  Timeline out = appliedOn(sources(), t, multicamOf(kTwo, 100, 40, 0));
  EXPECT_EQ(clip(out, "c1")->angles, kTwo);
  EXPECT_TRUE(clip(out, "c2")->angles.empty());
  EXPECT_TRUE(clip(out, "c3")->angles.empty());
}

TEST(Multicam, Refusals) {
  struct Case {
    const char* name;
    Op op;
    const char* msg;
  };
  Op toSound = multicamOf(kTwo, 0, 40, 0);
  toSound.v = "A2";
  const Case cases[] = {
      {"one angle", multicamOf({{"camA", 0, ""}}, 0, 40, 0),
       "multicam needs two angles or more: {src, offset}"},
      {"unknown camera", multicamOf({{"camA", 0, ""}, {"camX", 0, ""}}, 0, 40, 0),
       "no source camX"},
      // The first angle's range is the overwrite's, refused as its own.
      {"past the first camera", multicamOf({{"camC", 0, ""}, {"camA", 0, ""}}, 200, 40, 0),
       "frames 200–240 are outside src camC (0–150)"},
      {"wrong track", toSound, "A2 is not a video track"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusedOn(sources(), empty(), c.op).Msg, c.msg) << c.name;
}

TEST(Angle, SwitchesToTheSameMomentOfAnotherCamera) {
  // The picture alone: the sound keeps the first camera.
  Timeline out = appliedOn(sources(), group(), angleOf("c102", 1));
  const Clip& pic = *clip(out, "c102");
  EXPECT_EQ(pic.src, "camB");
  EXPECT_EQ(pic.in, 92);
  EXPECT_EQ(pic.angle, 1);
  EXPECT_EQ(pic.media, "v1");
  EXPECT_EQ(pic.angles, kTwo);
  EXPECT_EQ(clip(out, "c103")->src, "camA");
  EXPECT_EQ(clip(out, "c103")->in, 112);

  // With sound, on a locked track too; a sound clip takes no picture.
  Timeline locked = group();
  track(locked, "A1")->lock = true;
  out = appliedOn(sources(), locked, angleOf("c102", 1, true));
  const Clip& snd = *clip(out, "c103");
  EXPECT_EQ(snd.src, "camB");
  EXPECT_EQ(snd.in, 92);
  EXPECT_EQ(snd.angle, 1);
  EXPECT_EQ(snd.media, "");

  // And back: the moment is kept through both switches.
  out = appliedOn(sources(), out, angleOf("c102", 0, true));
  EXPECT_EQ(layout(out, "V1"), "c102[0,40)@112");
  EXPECT_EQ(clip(out, "c103")->src, "camA");
}

TEST(Angle, EachPieceOfASplitGroupCutsOnItsOwn) {
  Op split;
  split.op = "split";
  split.at = 20;
  Applied r =
      Apply(sources(), empty(), {multicamOf(kTwo, 100, 40, 0), split, angleOf("c104", 1, true)});
  ASSERT_TRUE(r.ok()) << r.error().message();
  const Timeline& t = r.timeline();
  // Both pieces carry the angles; the right ones show camB's same moment.
  EXPECT_EQ(layout(t, "V1"), "c102[0,20)@112 c104[20,40)@112");
  EXPECT_EQ(layout(t, "A1"), "c103[0,20)@112 c106[20,40)@112");
  for (const char* id : {"c102", "c103"}) EXPECT_EQ(clip(t, id)->src, "camA") << id;
  for (const char* id : {"c104", "c106"}) {
    EXPECT_EQ(clip(t, id)->src, "camB") << id;
    EXPECT_EQ(clip(t, id)->angles, kTwo) << id;
  }
}

TEST(Angle, Refusals) {
  Timeline t = group();
  t.clips.push_back(clipOn("plain", "V2", 0, 40, 0, "camA"));
  Clip lost = *clip(t, "c102");
  lost.id = "lost";
  lost.track = "V2";
  lost.at = 50;
  lost.angles[1].src = "camX";
  t.clips.push_back(lost);
  Clip wrong = lost;
  wrong.id = "wrong";
  wrong.at = 100;
  wrong.angles = kTwo;
  wrong.angle = 2;
  t.clips.push_back(wrong);
  Clip late = *clip(t, "c102");
  late.id = "late";
  late.track = "V2";
  late.at = 200;
  late.in = 212;
  late.angles[1] = {"camC", 0, ""};
  t.clips.push_back(late);
  normalize(t);
  Timeline locked = t;
  track(locked, "V1")->lock = true;

  struct Case {
    const Timeline& on;
    Op op;
    const char* msg;
  };
  const Case cases[] = {
      {t, angleOf("c9", 1), "no clip c9"},
      {locked, angleOf("c102", 1), "track V1 is locked"},
      {t, angleOf("plain", 1), "src camA on V2 is not a multicam clip"},
      {t, angleOf("c102", std::nullopt), "angle is 0 to 1"},
      {t, angleOf("c102", -1), "angle is 0 to 1"},
      {t, angleOf("c102", 2), "angle is 0 to 1"},
      {t, angleOf("lost", 1), "no source camX"},
      {t, angleOf("wrong", 1), "src camA on V2 shows angle 2, which is not one of its 2 angles"},
      // camC has 150 frames; the clip's moment is camA's 212, so camC's 200.
      {t, angleOf("late", 1),
       "angle 1 has no picture for this moment: it covers frames 0 to 150 of its own and this "
       "needs 200 to 240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op.clip);
    EXPECT_EQ(refusedOn(sources(), c.on, c.op).Msg, c.msg);
  }
}

TEST(Angle, ChecksTheSourceFramesTheClipPlays) {
  Timeline t = group();
  Clip& c = *clip(t, "c102");
  c.angles = {{"camA", 0, ""}, {"camC", 0, ""}, {"card", -5000, ""}};
  c.in = 100;
  c.len = 30;
  // At speed 1, frames 100 to 130 of camC are there.
  EXPECT_EQ(appliedOn(sources(), t, angleOf("c102", 1)).clips.front().src, "camC");
  // At speed 2 the clip plays 60 source frames, more than camC has left.
  c.speed = 2;
  EXPECT_EQ(refusedOn(sources(), t, angleOf("c102", 1)).Msg,
            "angle 1 has no picture for this moment: it covers frames 0 to 150 of its own and "
            "this needs 100 to 160");
  // A still has a picture for every moment after its start, but none before it.
  c.speed = 0;
  c.in = 6000;
  EXPECT_EQ(appliedOn(sources(), t, angleOf("c102", 2)).clips.front().in, 1000);
  c.in = 4000;
  EXPECT_EQ(refusedOn(sources(), t, angleOf("c102", 2)).Msg,
            "angle 2 has no picture for this moment: it covers frames 0 to 4194304 of its own "
            "and this needs -1000 to -970");
}

}  // namespace
}  // namespace tulvo::engine
