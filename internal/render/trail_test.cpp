/*
 * Checks TrailStep on pictures of one or two pixels, so each expected channel can be worked out by
 * hand. Each step gets the current picture, which it changes in place, and the kept picture, which
 * ends up holding the same result. That kept result is the state carried between steps, and the
 * later tests rely on it to see the fade compound and the trail start afresh.
 */
#include "internal/render/trail.h"

#include <gtest/gtest.h>

namespace tulvo::render {
namespace {

using RGBA = std::array<float, 4>;

text::Pic onePixel(RGBA v) { return text::Pic{1, 1, {v[0], v[1], v[2], v[3]}}; }

TEST(TrailStep, LaysTheFadedTrailBehind) {
  struct Case {
    const char* what;
    RGBA now, kept;
    std::string color;
    double amount;
    // Colours are premultiplied by alpha. The half picture row shows the sum: alpha is 0.5 + (1 -
    // 0.5) * 0.68 = 0.84 and red is 0.5 + 0.5 * 0.34 = 0.67.
    RGBA want;
  } cases[] = {
      {"amount 1 leaves 85 % behind a hole",
       {0, 0, 0, 0},
       {0.4f, 0.2f, 0, 0.8f},
       "",
       1,
       {0.34f, 0.17f, 0, 0.68f}},
      {"none keeps the trail's colours",
       {0, 0, 0, 0},
       {0.4f, 0.2f, 0, 0.8f},
       "none",
       1,
       {0.34f, 0.17f, 0, 0.68f}},
      {"amounts above 1 fade as 1",
       {0, 0, 0, 0},
       {0.4f, 0.2f, 0, 0.8f},
       "",
       3,
       {0.34f, 0.17f, 0, 0.68f}},
      {"amount 0.5 fades to 0.675",
       {0, 0, 0, 0},
       {1, 1, 1, 1},
       "",
       0.5,
       {0.675f, 0.675f, 0.675f, 0.675f}},
      {"a tint colours the trail",
       {0, 0, 0, 0},
       {0.4f, 0.2f, 0, 0.8f},
       "#ff8000",
       1,
       {0.68f, 0.68f * 128 / 255, 0, 0.68f}},
      {"a malformed tint is white",
       {0, 0, 0, 0},
       {0.4f, 0.2f, 0, 0.8f},
       "orange",
       1,
       {0.68f, 0.68f, 0.68f, 0.68f}},
      {"behind half a picture",
       {0.5f, 0, 0, 0.5f},
       {0.4f, 0.2f, 0, 0.8f},
       "",
       1,
       {0.5f + 0.17f, 0.085f, 0, 0.84f}},
      {"an opaque picture hides it", {0, 0.3f, 0.6f, 1}, {1, 1, 1, 1}, "", 1, {0, 0.3f, 0.6f, 1}},
      {"nothing kept adds nothing",
       {0.1f, 0.2f, 0.3f, 0.5f},
       {0, 0, 0, 0},
       "#ffffff",
       1,
       {0.1f, 0.2f, 0.3f, 0.5f}},
  };
  for (const auto& c : cases) {
    text::Pic buf = onePixel(c.now);
    TrailPic kept{.frame = 9, .pic = onePixel(c.kept)};
    TrailStep(buf, kept, engine::Effect{.kind = "trail", .color = c.color}, c.amount);
    for (int i = 0; i < 4; i++) {
      EXPECT_NEAR(buf.P[i], c.want[i], 1e-6) << c.what << " ch " << i;
      // Exact equality holds here because the kept pixel is the result itself, while the check
      // above needs room for float rounding.
      EXPECT_EQ(kept.pic.P[i], buf.P[i]) << c.what << ": the result is kept";
    }
  }
}

TEST(TrailStep, FadesAgainEachFrame) {
  engine::Effect fx{.kind = "trail"};
  TrailPic kept{.frame = 0, .pic = onePixel({1, 1, 1, 1})};
  // The current picture is a fresh hole each time, so what remains comes from kept alone: 0.85,
  // then 0.7225, then 0.614125.
  for (float want : {0.85f, 0.85f * 0.85f, 0.85f * 0.85f * 0.85f}) {
    text::Pic buf = onePixel({0, 0, 0, 0});
    TrailStep(buf, kept, fx, 1);
    EXPECT_NEAR(buf.P[3], want, 1e-6);
  }
}

TEST(TrailStep, NoAmountOrAnotherSize) {
  engine::Effect fx{.kind = "trail"};
  text::Pic buf = onePixel({0, 0, 0, 0});
  TrailPic kept{.frame = 3, .pic = onePixel({1, 1, 1, 1})};
  TrailStep(buf, kept, fx, 0);
  TrailStep(buf, kept, fx, -1);
  EXPECT_EQ(buf.P, (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(kept.pic.P, (std::vector<float>{1, 1, 1, 1}));

  // A picture of another size starts the trail afresh from it.
  text::Pic wide = text::NewPic(2, 1);
  // The second pixel is a hole, so any remains of the old trail would show there.
  wide.P = {0.5f, 0, 0, 0.5f, 0, 0, 0, 0};
  TrailStep(wide, kept, fx, 1);
  EXPECT_EQ(wide.P, (std::vector<float>{0.5f, 0, 0, 0.5f, 0, 0, 0, 0}));
  EXPECT_EQ(kept.pic.W, 2);
  EXPECT_EQ(kept.pic.P, wide.P);
}

}  // namespace
}  // namespace tulvo::render
