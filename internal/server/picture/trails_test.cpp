/*
 * Runs both effects on tiny pictures of two pixels, checking what is drawn into the buffer and
 * what is kept for the next frame.
 */
#include "internal/server/picture/trails.h"

#include <gtest/gtest.h>

namespace tulvo::picture {
namespace {

text::Pic filled(float v) {
  text::Pic p = text::NewPic(2, 1);
  std::fill(p.P.begin(), p.P.end(), v);
  return p;
}

TEST(Trails, ATrailGoesOnOnlyFromTheFrameBefore) {
  engine::Clip c;
  c.id = "c";
  const engine::Effect fx{.kind = "trail", .amount = 1};
  struct Case {
    const char* name;
    int64_t kept, asked;
    bool layered;
  };
  const std::vector<Case> cases = {
      {"the next frame", 49, 50, true},
      {"a frame skipped", 49, 51, false},
      {"the same frame again", 49, 49, false},
  };
  for (const Case& k : cases) {
    Trails trails;
    // Stands in for an earlier call: a picture of ones kept at the case's frame.
    trails[trailKey(c)] = Trail{{k.kept, filled(1)}};
    text::Pic buf = text::NewPic(2, 1);
    trail(trails, buf, c, fx, k.asked, 1);
    const render::TrailPic& kept = trails.at(trailKey(c));
    EXPECT_EQ(kept.frame, k.asked) << k.name;
    // Index 3 is the first pixel's fourth value, above zero only if the kept picture was laid
    // under the buffer.
    EXPECT_EQ(buf.P[3] > 0, k.layered) << k.name;
    EXPECT_EQ(kept.pic.P, buf.P) << k.name;
  }
}

TEST(Trails, AnEchoKeepsTheBrighterOfNowAndTheFadedPast) {
  engine::Clip c;
  c.id = "c";
  Trails trails;
  text::Pic first = filled(1);
  echo(trails, first, c, 7, 0.5);
  // With nothing kept yet, the first frame passes through unchanged.
  EXPECT_EQ(first.P, filled(1).P);
  text::Pic next = filled(0.2f);
  next.P[0] = 0.9f;
  echo(trails, next, c, 8, 0.5);
  // The kept ones fade to 0.705: the 0.9 stays above that, while the 0.2 is replaced by it.
  const float fade = float(0.5 + 0.41 * 0.5);
  EXPECT_FLOAT_EQ(next.P[0], 0.9f);
  EXPECT_FLOAT_EQ(next.P[1], fade);
  EXPECT_EQ(trails.at("c").pic.P, next.P);
  EXPECT_EQ(trails.at("c").frame, 8);
  // No amount, no echo.
  text::Pic none = filled(0);
  echo(trails, none, c, 9, 0);
  EXPECT_EQ(none.P, filled(0).P);
  // Still 8, so a zero amount leaves the kept state alone too.
  EXPECT_EQ(trails.at("c").frame, 8);
}

}  // namespace
}  // namespace tulvo::picture
