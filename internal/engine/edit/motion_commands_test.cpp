/*
 * Tests the motion and follow commands through Apply, from the refusals to the keys written on a
 * clip. For accepted ops the expected clip is made by calling motion or follow directly with the
 * numbers the command should have worked out, and the two clips are compared as JSON. What is
 * tested is thus the choice of start, length, scale and picture size, not the shape of the keys
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/camera_moves.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/edit/follow.h"
#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;

Source pictured(std::string id, int64_t w, int64_t h) {
  Source s = sourceOf(std::move(id), 1000);
  s.w = w;
  s.h = h;
  return s;
}

const Sources& sources() {
  // The three sized pictures are narrower than, wider than and much taller than a 16:9 frame. The
  // last source gets no size here, which the follow refusals need.
  static const Sources s = tableOf({pictured("s1", 1440, 1080), pictured("wide", 2390, 1000),
                                    pictured("tall", 1080, 1920), sourceOf("blind", 1000)});
  return s;
}

// V1: c1 (a 4:3 source) over [10, 50); V2: the title t1 and n1, a clip of
// a source of unknown size; A1: a1; V3, locked: lk. The frame is 16:9.
Timeline fixture() {
  return timelineOf({trackOf("V1"), trackOf("V2"), trackOf("V3", true), trackOf("A1")},
                    {clipOn("c1", "V1", 10, 40), titleOn("t1", "V2", 0, 50),
                     clipOn("n1", "V2", 60, 20, 0, "blind"), clipOn("lk", "V3", 0, 50),
                     clipOn("a1", "A1", 0, 50)});
}

Op moveOp(std::string clip, std::string kind, int64_t at = 0, int64_t len = 0,
          std::string dir = "") {
  Op o;
  o.op = "motion";
  o.clip = std::move(clip);
  o.kind = std::move(kind);
  o.at = at;
  o.len = len;
  o.dir = std::move(dir);
  return o;
}

// Gives the empty string when the op is accepted, so a case that expects a message fails if the
// command goes through.
std::string refusal(const Timeline& t, const Op& op) {
  Applied r = Apply(sources(), t, {op});
  return r ? "" : r.error().Msg;
}

TEST(MotionCommand, RefusesClipsItCannotMove) {
  const Timeline t = fixture();
  // The message for an unknown kind belongs to motion, so it is taken from a direct call on a copy
  // of the clip instead of being spelled out again. The assertion below must hold before the error
  // is read.
  Clip copy = *clip(t, "c1");
  const errs::Status unknown = motion(copy, "wobble", 0, 5, "", 0);
  ASSERT_FALSE(unknown);
  struct Case {
    Op op;
    std::string want;
  };
  // The clip covers [10, 50), so a start at 50 is already outside. The sound clip is given a bad
  // dir as well, which shows that the check for a picture comes first.
  const std::vector<Case> cases{
      {moveOp("zz", "pop"), "no clip zz"},
      {moveOp("lk", "pop"), "track V3 is locked"},
      {moveOp("a1", "pop", 0, 0, "sideways"), "src s1 on A1 has no picture"},
      {moveOp("c1", "pop", 0, 0, "Left"), "dir is left, right, up or down"},
      {moveOp("c1", "pop", 50), "at 50 is outside src s1 on V1 (10–50)"},
      {moveOp("c1", "pop", 5), "at 5 is outside src s1 on V1 (10–50)"},
      {moveOp("c1", "wobble"), unknown.error().message()},
  };
  for (const Case& tc : cases) EXPECT_EQ(refusal(t, tc.op), tc.want) << tc.want;
}

// Commands give at in timeline frames while motion takes frames from the clip's start, so at 20 on
// a clip starting at 10 becomes 10. A whip_out without a start runs its 6 frames up to frame 50:
// it begins at 44, which is clip frame 34. A length of 100 is cut to the clip's 40 there. For
// punch_in at 20, 50 - 20 leaves 30 frames.
TEST(MotionCommand, PicksTheStartAndLengthOfTheMove) {
  struct Case {
    Op op;
    int64_t a;  // clip frames the move is written over
    int64_t n;
  };
  const std::vector<Case> cases{
      {moveOp("c1", "slam"), 0, 5},
      {moveOp("c1", "pop"), 0, 6},
      {moveOp("c1", "shake", 0, 0, "up"), 0, 10},
      {moveOp("c1", "spin_in"), 0, 8},
      {moveOp("c1", "whip_in", 0, 0, "left"), 0, 6},
      // A whip out with no start ends at the clip's end.
      {moveOp("c1", "whip_out"), 34, 6},
      {moveOp("c1", "whip_out", 0, 100), 0, 40},
      {moveOp("c1", "whip_out", 20), 10, 6},
      // Other kinds take the rest of the clip from the start.
      {moveOp("c1", "punch_in", 20), 10, 30},
      {moveOp("c1", "pop", 12, 3), 2, 3},
  };
  for (const Case& tc : cases) {
    const Timeline t = fixture();
    Applied r = Apply(sources(), t, {tc.op});
    ASSERT_TRUE(r.ok()) << r.error().Msg;
    // Starts from the untouched fixture clip, since Apply's result is read from r and not from t.
    Clip want = *clip(t, "c1");
    ASSERT_TRUE(motion(want, tc.op.kind, tc.a, tc.n, tc.op.dir, tc.op.amount));
    EXPECT_EQ(jsonform::toJSON(*clip(r.timeline(), "c1")), jsonform::toJSON(want))
        << tc.op.kind << " at " << tc.op.at;
  }
}

Op followOp(std::string clip, std::optional<double> scale) {
  Op o;
  o.op = "follow";
  o.clip = std::move(clip);
  o.scale = scale;
  o.path = {PathPoint{.in = 0, .x = 0.1, .y = -0.1}, PathPoint{.in = 30, .x = 0.2, .y = 0}};
  return o;
}

TEST(FollowCommand, NeedsAPictureAPathAndAScaleThatCoversTheFrame) {
  Timeline t = fixture();
  Op noPath = followOp("c1", std::nullopt);
  noPath.path.clear();
  struct Case {
    Op op;
    std::string want;
  };
  // A 4:3 picture fills 0.75 of a 16:9 frame's width at scale 1, so it needs 1 / 0.75, about 1.33,
  // to cover it. That makes 1.3 too small, while 10.5 is over the upper limit.
  const std::vector<Case> cases{
      {followOp("zz", std::nullopt), "no clip zz"},
      {followOp("lk", std::nullopt), "track V3 is locked"},
      {followOp("t1", std::nullopt), "the title “Hello” on V2 has no picture to follow in"},
      {followOp("n1", std::nullopt), "src blind on V2 has no picture to follow in"},
      {noPath, "follow needs a path: a list of {in, x, y}, from track.subject"},
      {followOp("c1", 1.3),
       "scale 1.30 leaves a gap: this picture needs at least 1.33 to cover the frame"},
      {followOp("c1", 10.5), "scale is up to 10"},
  };
  for (const Case& tc : cases) EXPECT_EQ(refusal(t, tc.op), tc.want) << tc.want;
}

TEST(FollowCommand, FitsThePictureIntoTheFrame) {
  struct Case {
    std::string src;
    std::optional<double> scale;
    double scaleUsed;
    double pw;
    double ph;
  };
  // With no scale given, the least one that covers the frame is used. The wide picture fills the
  // width but only about 0.74 of the height, so it needs about 1.34; the tall one fills about 0.32
  // of the width and needs about 3.16. A scale of exactly 10 is still accepted.
  const std::vector<Case> cases{
      {"s1", std::nullopt, 4.0 / 3, 0.75, 1},
      {"s1", 1.34, 1.34, 0.75, 1},
      {"s1", 10, 10, 0.75, 1},
      {"wide", std::nullopt, 2.39 / (16.0 / 9), 1, (16.0 / 9) / 2.39},
      {"tall", std::nullopt, (16.0 / 9) / 0.5625, 0.5625 / (16.0 / 9), 1},
  };
  for (const Case& tc : cases) {
    Timeline t = fixture();
    // Only the source is swapped, before both the command and the expected clip read it, so the
    // cases differ in nothing but picture shape and scale.
    clip(t, "c1")->src = tc.src;
    const Op op = followOp("c1", tc.scale);
    Applied r = Apply(sources(), t, {op});
    ASSERT_TRUE(r.ok()) << r.error().Msg;
    Clip want = *clip(t, "c1");
    follow(want, op.path, tc.scaleUsed, tc.pw, tc.ph);
    EXPECT_EQ(jsonform::toJSON(*clip(r.timeline(), "c1")), jsonform::toJSON(want)) << tc.src;
  }
}

}  // namespace
}  // namespace tulvo::engine
