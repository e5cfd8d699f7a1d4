/*
 * Checks the frame mapping on hand-made clips, from constant rates through freezes, steps and
 * ramps to moved ends and values too large for a frame number. The helpers build a clip with just
 * the fields the mapping reads, and each test compares with numbers worked out by hand. Sums over
 * a sloping ramp are compared with a tolerance, since they are added up in slices.
 */
#include "internal/engine/eval/speed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tulvo::engine {
namespace {

Clip clipAt(double speed, int64_t len, int64_t in) {
  Clip c;
  c.id = "c1";
  c.speed = speed;
  c.len = len;
  c.in = in;
  return c;
}

// The speed of 0 makes Rate 1, so the keys alone set the pace unless a test sets speed afterwards.
Clip ramped(std::vector<Key> keys, int64_t len, int64_t in) {
  Clip c = clipAt(0, len, in);
  c.anim["speed"] = std::move(keys);
  return c;
}

void addSteps(Clip& c, double amount, double speed) {
  Effect& e = c.fx.emplace_back();
  e.kind = "steps";
  e.amount = amount;
  e.speed = speed;
}

TEST(Speed, SpanOfPlainClips) {
  struct Case {
    double speed;
    int64_t len, want;
  };
  // Parts of a frame count as a whole one: 0.45 x 10 = 4.5 gives 5, 0.51 x 10 = 5.1 gives 6, and
  // -0.5 over 3 frames uses 1.5, so 2.
  const Case cases[] = {{0, 10, 10},   {1, 10, 10},   {-2, 10, 20},  {0.5, 10, 5}, {0.45, 10, 5},
                        {0.46, 10, 5}, {0.51, 10, 6}, {0.05, 10, 1}, {-0.5, 3, 2}, {3, 1, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(Span(clipAt(c.speed, c.len, 0)), c.want) << c.speed << " x " << c.len;
}

TEST(Speed, BackwardsShowsTheSpanFromItsEnd) {
  const Clip c = clipAt(-2, 10, 100);
  EXPECT_EQ(Span(c), 20);
  // The span covers source frames 100 to 119, so playing back starts at 100 + 20 - 1 and nine
  // frames later is 18 lower.
  EXPECT_DOUBLE_EQ(SrcFrame(c, 0), 119);
  EXPECT_DOUBLE_EQ(SrcFrame(c, 9), 101);
}

TEST(Speed, ForwardsStartsAtIn) {
  const Clip c = clipAt(0.5, 10, 40);
  EXPECT_DOUBLE_EQ(SrcFrame(c, 0), 40);
  EXPECT_DOUBLE_EQ(SrcFrame(c, 9), 44.5);
  EXPECT_DOUBLE_EQ(SrcFrame(clipAt(0, 10, 40), 3), 43);
}

TEST(Speed, FrozenClipShowsIn) {
  // Keys and a negative rate are both set, to show that the freeze wins over each of them for the
  // picture.
  Clip c = ramped({{0, 2, ""}, {9, 4, ""}}, 10, 30);
  c.speed = -3;
  c.freeze = true;
  EXPECT_FALSE(Ramped(c));
  EXPECT_EQ(Span(c), 1);
  for (double f : {0.0, 4.5, 9.0}) EXPECT_DOUBLE_EQ(SrcFrame(c, f), 30) << f;
  // With the keys passed over, the speed read is the plain rate, though the picture does not move.
  EXPECT_DOUBLE_EQ(SpeedAt(c, 5), -3);
}

TEST(Speed, StepsHoldFrames) {
  struct Case {
    double amount, speed;
    std::vector<double> want;  // held at frames 0 to 7
  };
  // Speeds 0 and 1.5 fall back to 2 frames, 2.5 rounds to 3 and 9 is capped at 6. An amount of 0.5
  // holds just as fully as 1; only 0 turns the effect off.
  const Case cases[] = {
      {1, 0, {0, 0, 2, 2, 4, 4, 6, 6}},   {1, 1.5, {0, 0, 2, 2, 4, 4, 6, 6}},
      {1, 2.5, {0, 0, 0, 3, 3, 3, 6, 6}}, {0.5, 9, {0, 0, 0, 0, 0, 0, 6, 6}},
      {0, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    Clip clip = clipAt(1, 8, 0);
    addSteps(clip, c.amount, c.speed);
    std::vector<double> got;
    for (int f = 0; f < 8; ++f) got.push_back(held(clip, f));
    EXPECT_EQ(got, c.want) << "amount " << c.amount << " speed " << c.speed;
  }

  Clip c = clipAt(2, 8, 10);
  addSteps(c, 1, 2.5);
  // Frame 5 is held at 3 before the rate applies: 10 + 2 x 3 = 16.
  EXPECT_DOUBLE_EQ(SrcFrame(c, 5), 16);
}

TEST(Speed, RampReadsTheSpeedKeys) {
  Clip c = ramped({{0, 1, ""}, {10, 3, ""}}, 10, 5);
  EXPECT_TRUE(Ramped(c));
  EXPECT_FALSE(RampBack(c));
  EXPECT_DOUBLE_EQ(SpeedAt(c, 5), 2);
  EXPECT_DOUBLE_EQ(ran(c, 0), 0);
  EXPECT_DOUBLE_EQ(ran(c, -2), 0);
  EXPECT_NEAR(ran(c, 10), 20, 1e-9);  // midpoints are exact on a straight ramp
  // The speed at f is 1 + f / 5, so the frames played are f + f x f / 10, here 3.125.
  EXPECT_NEAR(ran(c, 2.5), 2.5 + 2.5 * 2.5 / 10, 1e-9);
  EXPECT_NEAR(SrcFrame(c, 10), 25, 1e-9);
  EXPECT_EQ(Span(c), 20);
}

TEST(Speed, EmptyRampPlaysAtTheRate) {
  Clip c = ramped({}, 10, 0);
  c.speed = 2;
  EXPECT_TRUE(Ramped(c));
  EXPECT_DOUBLE_EQ(SpeedAt(c, 3), 2);
  EXPECT_DOUBLE_EQ(SrcFrame(c, 3), 6);
  EXPECT_EQ(Span(c), 20);
}

TEST(Speed, RampExtentFollowsTheRunningSum) {
  Clip back = ramped({{0, -1, ""}}, 10, 50);
  EXPECT_TRUE(RampBack(back));
  Extent e = rampExtent(back);
  EXPECT_DOUBLE_EQ(e.lowest, -10);
  EXPECT_DOUBLE_EQ(e.highest, 0);
  // The sum only falls, so its highest point stays 0 and the span is raised to its least value, 1.
  EXPECT_EQ(Span(back), 1);

  // Forwards for 4 frames at 2, then back at -1 for 6.
  Clip there = ramped({{0, 2, "hold"}, {4, -1, ""}}, 10, 0);
  e = rampExtent(there);
  EXPECT_DOUBLE_EQ(e.lowest, 0);
  // The sum peaks at 4 x 2 = 8 and then falls to 2; the span follows the peak, not the end.
  EXPECT_DOUBLE_EQ(e.highest, 8);
  EXPECT_EQ(Span(there), 8);
}

TEST(Speed, MoveHead) {
  struct Case {
    const char* name;
    Clip clip;
    int64_t d, want;
  };
  Clip frozen = clipAt(1, 10, 10);
  frozen.freeze = true;
  // Halves round away from zero: 3 x 0.5 = 1.5 moves in by 2, and -1.5 by -2. The ramp moves in by
  // 4 x 2 = 8 going on, but not at all going back.
  const Case cases[] = {
      {"ramped back", ramped({{0, 2, ""}}, 10, 10), -4, 10},
      {"ramped on", ramped({{0, 2, ""}}, 10, 10), 4, 18},
      {"past the start", clipAt(1, 10, 10), -30, 0},
      {"double speed", clipAt(2, 10, 10), 3, 16},
      {"half speed rounds up", clipAt(0.5, 10, 10), 3, 12},
      {"half speed back", clipAt(0.5, 10, 10), -3, 8},
      {"backwards", clipAt(-1, 10, 10), 5, 10},
      {"frozen", frozen, 5, 10},
  };
  for (const Case& c : cases) {
    Clip clip = c.clip;
    moveHead(clip, c.d);
    EXPECT_EQ(clip.in, c.want) << c.name;
  }
}

TEST(Speed, MoveTailKeepsABackwardsClipsFirstFrame) {
  Clip c = clipAt(-1, 10, 20);
  // This is 20 + 10 - 1 = 29, and both later moves must keep it: 15 + 15 - 1, then 22 + 8 - 1.
  const double first = SrcFrame(c, 0);
  moveTail(c, 5);
  EXPECT_EQ(c.len, 15);
  EXPECT_EQ(c.in, 15);
  EXPECT_DOUBLE_EQ(SrcFrame(c, 0), first);
  moveTail(c, -7);
  EXPECT_EQ(c.len, 8);
  EXPECT_EQ(c.in, 22);
  EXPECT_DOUBLE_EQ(SrcFrame(c, 0), first);

  Clip nearStart = clipAt(-1, 10, 3);
  moveTail(nearStart, 5);
  // 3 + 10 - 15 would be -2, so in stops at 0.
  EXPECT_EQ(nearStart.in, 0);

  Clip forwards = clipAt(2, 10, 20);
  moveTail(forwards, 5);
  EXPECT_EQ(forwards.len, 15);
  EXPECT_EQ(forwards.in, 20);
}

TEST(Speed, HugeAndBrokenValuesStayDefined) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(Span(clipAt(1e300, 10, 0)), kMax);
  EXPECT_EQ(Span(clipAt(std::nan(""), 10, 0)), 1);

  Clip fast = clipAt(1e300, 10, 5);
  // The move itself saturates, and adding 5 to it would overflow; the second call adds two largest
  // values.
  moveHead(fast, 1);
  EXPECT_EQ(fast.in, kMax);
  moveHead(fast, 1);
  EXPECT_EQ(fast.in, kMax);

  Clip slow = clipAt(1e300, 10, 5);
  moveHead(slow, -1);
  EXPECT_EQ(slow.in, 0);

  Clip back = clipAt(-1e300, 10, 5);
  // Both spans saturate to the same number, so their difference is 0 and in does not move.
  moveTail(back, -5);
  EXPECT_EQ(back.len, 5);
  EXPECT_GE(back.in, 0);

  Clip steps = clipAt(1, 10, 0);
  addSteps(steps, 1, 1e300);
  EXPECT_DOUBLE_EQ(held(steps, 7), 6);
}

}  // namespace
}  // namespace tulvo::engine
