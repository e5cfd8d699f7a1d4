/*
 * Draws small titles with TitleFrame and DrawTitleFrame and reads pixels back to check size
 * limits, layer order, tall text, reuse of a picture and steady frames. Two tests also ask SetOf
 * for the layout, to learn where a box lies or to give Steady its input; they pass the same title
 * and size as the draw so that both describe one picture.
 */
#include "internal/text/title_frame.h"

#include <gtest/gtest.h>

#include "internal/text/layout_cache.h"
#include "internal/text/title_states.h"

namespace tulvo::text {
namespace {

// Other fields keep their defaults, which draw no fill, band or box; each test switches on just
// what it looks at.
engine::Title plain(std::string text) {
  engine::Title t;
  t.text = std::move(text);
  t.size = 0.3;
  t.x = 0.5;
  t.y = 0.5;
  return t;
}

std::array<float, 4> at(const Pic& p, int x, int y) {
  const float* v = &p.P[(static_cast<std::size_t>(y) * p.W + x) * 4];
  return {v[0], v[1], v[2], v[3]};
}

// Starts at index 3 and steps by 4, so it reads alpha alone; an empty picture gives 0.
float mostAlpha(const Pic& p) {
  float most = 0;
  for (std::size_t i = 3; i < p.P.size(); i += 4) most = std::max(most, p.P[i]);
  return most;
}

TEST(TitleFrame, RefusesSidesOutsideOneTo16384) {
  // The limits are tested before any layout or allocation, so the 16385 case takes no picture
  // memory.
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {16385, 10}, {10, -1}}) {
    auto got = TitleFrame(plain("A"), 0, 10, w, h, 25);
    ASSERT_FALSE(got.ok()) << w << "x" << h;
    EXPECT_EQ(got.error().kind(), errs::Kind::invalid);
  }
}

TEST(TitleFrame, FillBandBoxesAndLettersBottomToTop) {
  // Letters alone: ink in the middle, clear corners.
  auto letters = TitleFrame(plain("HI"), 5, 10, 240, 120, 25);
  ASSERT_TRUE(letters.ok()) << letters.error().message();
  EXPECT_EQ(at(*letters, 0, 0)[3], 0);
  EXPECT_GT(mostAlpha(*letters), 0.99f);

  // The fill replaces everything: an opaque red corner.
  engine::Title filled = plain("HI");
  filled.fill = "#ff0000";
  auto red = TitleFrame(filled, 5, 10, 240, 120, 25);
  ASSERT_TRUE(red.ok());
  EXPECT_EQ(at(*red, 0, 0), (std::array<float, 4>{1, 0, 0, 1}));

  // The band darkens its rows across the whole width, over the fill.
  filled.band = true;
  auto banded = TitleFrame(filled, 5, 10, 240, 120, 25);
  ASSERT_TRUE(banded.ok());
  // Column 0 of the middle row is clear of the letters: red 1 × 0.45 is left, under black at 55 %.
  EXPECT_NEAR(at(*banded, 0, 60)[0], 0.45f, 1e-6);
  EXPECT_EQ(at(*banded, 0, 0), (std::array<float, 4>{1, 0, 0, 1}));  // above the band

  // A line box in blue behind the letters, clear outside it.
  engine::Title boxed = plain("HI");
  boxed.box = "line";
  boxed.box_color = "#0000ff";
  auto box = TitleFrame(boxed, 5, 10, 240, 120, 25);
  ASSERT_TRUE(box.ok());
  EXPECT_EQ(at(*box, 0, 0)[3], 0);
  auto set = SetOf(boxed, 240, 120);
  ASSERT_TRUE(set.ok());
  ASSERT_FALSE((*set)->boxes.empty());
  // The box is stored without its padding, which is added when drawn, so a point two pixels left
  // of x0 is blue only thanks to the pad.
  const textBox& b = (*set)->boxes[0];
  // Just inside the padded box, left of the first letter's ink.
  const std::array<float, 4> edge =
      at(*box, static_cast<int>(b.x0) - 2, static_cast<int>((b.y0 + b.y1) / 2));
  EXPECT_GT(edge[2], 0.9f);
  EXPECT_EQ(edge[0], 0);
}

TEST(TitleFrame, ATextTallerThanTheFrameIsDrawnWhollyInsideIt) {
  // The phrase is 42 bytes long, so the loop stops after 65 copies, at 2730 bytes.
  engine::Title t = plain("");
  while (t.text.size() < 2700) t.text += "the quick brown fox jumps over a lazy dog ";
  t.size = 0.06;
  t.y = 0.5;
  auto frame = TitleFrame(t, 5, 10, 480, 270, 25);
  ASSERT_TRUE(frame.ok()) << frame.error().message();
  auto inkInRows = [&](int from, int to) {
    int ink = 0;
    for (int y = from; y < to; y++)
      for (int x = 0; x < frame->W; x++) ink += at(*frame, x, y)[3] > 0.5f;
    return ink;
  };
  EXPECT_EQ(inkInRows(0, 8), 0) << "letters drawn at the frame's top edge";
  EXPECT_EQ(inkInRows(262, 270), 0) << "letters drawn at the frame's bottom edge";
  // At least 1008 pixels, 1 % of these 210 rows; a blank frame would pass the two edge checks.
  EXPECT_GT(inkInRows(30, 240), 480 * 210 / 100) << "the text is drawn";
}

TEST(TitleFrame, DrawnIntoAUsedPictureLeavesNothingOfItsLastFrame) {
  engine::Title filled = plain("HI");
  filled.fill = "#ff0000";
  filled.band = true;
  Pic used;
  ASSERT_TRUE(DrawTitleFrame(used, filled, 5, 10, 240, 120, 25));
  // At the same size resize leaves the old pixels in place, so only the clearing in the draw
  // removes them. At 100 × 300 the storage grows from 115200 to 120000 floats, and old values
  // would land in other columns.
  for (auto [w, h] : {std::pair{240, 120}, {100, 300}}) {
    ASSERT_TRUE(DrawTitleFrame(used, plain("HI"), 5, 10, w, h, 25));
    auto fresh = TitleFrame(plain("HI"), 5, 10, w, h, 25);
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(used.W, w);
    EXPECT_EQ(used.H, h);
    EXPECT_EQ(used.P, fresh->P) << w << "x" << h;
  }
}

TEST(TitleFrame, EveryFrameOfASteadyRunDrawsTheSameBytes) {
  engine::Title t = plain("one two");
  t.in = "pop";
  t.out = "fade";
  t.by = "word";
  const int64_t n = 100;
  auto set = SetOf(t, 320, 180);
  ASSERT_TRUE(set.ok());
  const auto [from, to] = Steady(**set, 50, n);
  ASSERT_LT(from, to);
  // to is one past the last steady frame. With a single frame the comparison below would set a
  // picture against itself.
  ASSERT_GE(to - from, 2);
  auto first = TitleFrame(t, from, n, 320, 180, 25);
  auto last = TitleFrame(t, to - 1, n, 320, 180, 25);
  ASSERT_TRUE(first.ok() && last.ok());
  EXPECT_EQ(first->P, last->P);
  // In the in move the picture differs from the settled one.
  auto moving = TitleFrame(t, 1, n, 320, 180, 25);
  ASSERT_TRUE(moving.ok());
  // Without this a title that never moves would pass the check above.
  EXPECT_NE(moving->P, first->P);
}

}  // namespace
}  // namespace tulvo::text
