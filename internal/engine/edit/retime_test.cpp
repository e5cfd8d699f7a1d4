/*
 * Checks frame-rate conversion by calling retime directly on small timelines, then through the
 * timeline_set command, where the batch's check can still refuse the result. Unless a test sets
 * fps itself, the expected numbers rest on the fixture's timelines running at 25. Layout strings
 * read id[start,end)@in, so one string pins place, length and in point together.
 */
#include "internal/engine/edit/retime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/engine/edit/structure_fixture_test.h"
#include "internal/engine/model/layout_test.h"

namespace tulvo::engine {
namespace {

using namespace testing;

Clip faded(std::string id, int64_t at, int64_t len, int64_t in, int64_t fadeIn, int64_t fadeOut) {
  Clip c = clipOn(std::move(id), "V1", at, len, in);
  c.fade_in = fadeIn;
  c.fade_out = fadeOut;
  return c;
}

TEST(Retime, ConvertsEveryClipAndMarker) {
  struct Case {
    const char* what;
    double from, to;
    Clip before;
    const char* layout;
    int64_t fadeIn, fadeOut;
  };
  const Case cases[] = {
      {"25 to 50 doubles", 25, 50, faded("c", 10, 5, 7, 0, 0), "c[20,30)@14", 0, 0},
      {"one frame stays one", 60, 24, faded("c", 0, 1, 0, 0, 0), "c[0,1)@0", 0, 0},
      {"fades that fit stay", 25, 24, faded("c", 0, 3, 0, 1, 2), "c[0,3)@0", 1, 2},
      {"fades that no longer fit go", 50, 25, faded("c", 1, 3, 0, 2, 1), "c[1,2)@0", 0, 0},
      // Ends go from old ends: 250 frames at 25 are 299.7 at 29.97.
      {"to 29.97 rounds halves out", 25, 29.97, faded("c", 25, 250, 0, 0, 0), "c[30,330)@0", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Timeline t = timelineOf({trackOf("V1")}, {c.before});
    t.fps = c.from;
    // From 60 to 24 a one-frame clip would end at 0.4, which rounds to 0, so its length is lifted
    // back to 1.
    retime(t, c.to);
    EXPECT_EQ(layout(t, "V1"), c.layout);
    // Fades go only when their sum exceeds the new length: 1 + 2 in 3 frames is an exact fit and
    // stays.
    EXPECT_EQ(t.clips[0].fade_in, c.fadeIn);
    EXPECT_EQ(t.clips[0].fade_out, c.fadeOut);
    EXPECT_EQ(t.fps, c.to);
  }
}

TEST(Retime, StartsAtOneHourOfTheNewRate) {
  // The start uses the whole-number rate, so 29.97 counts as 30 and gives 30 * 3600 = 108000.
  for (auto [fps, start] : {std::pair{29.97, 108000}, {23.976, 86400}, {50.0, 180000}}) {
    Timeline t = timelineOf({trackOf("V1")});
    retime(t, fps);
    EXPECT_EQ(t.start, start) << fps;
  }
}

TEST(Retime, ConvertsEveryFrameCountAClipHolds) {
  Clip c = clipOn("c", "V1", 10, 20, 4);
  c.dissolve = 3;
  c.held_from = 6;
  c.anim["opacity"] = {Key{0, 0, ""}, Key{5, 1, ""}};
  c.angles = {Angle{.src = "s1", .offset = -7}};
  Clip t1 = titleOn("t", "V2", 0, 10);
  t1.title->in_len = 4;
  t1.title->out_len = 2;
  t1.title->stagger = 1;
  t1.title->word_at = {0, 3};
  t1.title->path_keys = {Key{2, 0.5, ""}};
  t1.title->per = {UnitMove{.stagger = 2, .prop = "y", .keys = {Key{4, 1, ""}}}};
  Clip m = clipOn("m", "V3", 0, 10, 0, "");
  m.motion.emplace().name = "lower";
  m.motion->keys["x"] = {Key{9, 1, ""}};
  Timeline t = timelineOf({trackOf("V1"), trackOf("V2"), trackOf("V3")}, {c, t1, m});
  Marker mk = markerAt("m1", 11);
  mk.len = 3;
  t.markers = {mk};

  // 25 to 50 doubles the counts, including the negative offset, so a field that retime missed
  // would show its old value below.
  retime(t, 50);
  const Clip& a = t.clips[0];
  EXPECT_EQ(a.in, 8);
  EXPECT_EQ(a.dissolve, 6);
  EXPECT_EQ(a.held_from, 12);
  EXPECT_EQ(a.anim.at("opacity")[1].f, 10);
  EXPECT_EQ(a.angles[0].offset, -14);
  const Title& ti = *t.clips[1].title;
  EXPECT_EQ(ti.in_len, 8);
  EXPECT_EQ(ti.out_len, 4);
  EXPECT_EQ(ti.stagger, 2);
  EXPECT_EQ(ti.word_at, (std::vector<int64_t>{0, 6}));
  EXPECT_EQ(ti.path_keys[0].f, 4);
  EXPECT_EQ(ti.per[0].stagger, 4);
  EXPECT_EQ(ti.per[0].keys[0].f, 8);
  EXPECT_EQ(t.clips[2].motion->keys.at("x")[0].f, 18);
  EXPECT_EQ(t.markers[0].at, 22);
  EXPECT_EQ(t.markers[0].len, 6);
}

const Sources& sources() {
  static const Sources s = tableOf({sourceOf("s1", 1000)});
  return s;
}

TEST(TimelineSet, ChangesTheRateThroughRetime) {
  Timeline t = timelineOf({trackOf("V1")}, {clipOn("a", "V1", 10, 5, 7), clipOn("b", "V1", 15, 5)});
  const Timeline out = appliedOn(sources(), t, {.op = "timeline_set", .fps = 50});
  EXPECT_EQ(layout(out, "V1"), "a[20,30)@14 b[30,40)@0");
  EXPECT_EQ(out.start, 180000);

  // From 60 to 24 two one-frame clips land on frame 0: the batch's check refuses.
  Timeline crowded =
      timelineOf({trackOf("V1")}, {clipOn("a", "V1", 0, 1), clipOn("b", "V1", 1, 1)});
  // The factor is 24 / 60 = 0.4. b runs from 0.4 to 0.8, which rounds to [0, 1), the same single
  // frame that a is held to.
  crowded.fps = 60;
  const EditError e = refusedOn(sources(), crowded, {.op = "timeline_set", .fps = 24});
  EXPECT_NE(e.Msg.find("overlap"), std::string::npos) << e.Msg;
}

}  // namespace
}  // namespace tulvo::engine
