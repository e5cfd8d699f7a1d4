#include "internal/render/burnt_in.h"

#include <gtest/gtest.h>

#include <string>

namespace tulvo::render {
namespace {

constexpr size_t kArea = size_t(burntW) * burntH;

struct Rect {
  int x, y, w, h;
};

// n frames of a flat picture whose level changes from frame to frame, with
// the rectangles drawn black on every one of them.
std::string frames(int n, std::initializer_list<Rect> rects, bool moving = true) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::string f(kArea, char(moving ? 60 + (i % 4) * 50 : 120));
    for (const Rect& r : rects)
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) f[size_t(y) * burntW + x] = 0;
    out += f;
  }
  return out;
}

TEST(BurntIn, StillTextOverAMovingPicture) {
  // The edges of a black caption at x 100..199, y 200..209 lie one pixel
  // either side of its outline.
  const RecBox caption{99.0 / burntW, 199.0 / burntH, 102.0 / burntW, 12.0 / burntH};
  auto boxes = BurntIn(frames(6, {{100, 200, 100, 10}}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], caption);

  // Largest first; text in the middle band, too tall, or too small is no text.
  boxes = BurntIn(frames(8, {{100, 200, 100, 10},
                             {300, 4, 40, 10},     // top band
                             {100, 100, 100, 10},  // middle
                             {10, 160, 20, 50},    // taller than 0.13
                             {370, 190, 1, 1}}));  // few pixels
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], caption);
  EXPECT_EQ(boxes[1], (RecBox{299.0 / burntW, 3.0 / burntH, 42.0 / burntW, 12.0 / burntH}));

  // Letters three pixels apart are one word.
  boxes = BurntIn(frames(6, {{50, 200, 5, 8}, {58, 200, 5, 8}, {66, 200, 5, 8}}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_DOUBLE_EQ(boxes[0].w, 23.0 / burntW);
  boxes = BurntIn(frames(6, {{50, 200, 5, 8}, {65, 200, 5, 8}}));
  EXPECT_EQ(boxes.size(), 2u);
}

TEST(BurntIn, TooFewFramesOrAStillPicture) {
  EXPECT_TRUE(BurntIn(frames(5, {{100, 200, 100, 10}})).empty());
  EXPECT_TRUE(BurntIn(frames(5, {{100, 200, 100, 10}}) + std::string(kArea - 1, 'x')).empty());
  EXPECT_TRUE(BurntIn(frames(10, {{100, 200, 100, 10}}, false)).empty());
}

TEST(BurntIn, TextThatComesAndGoes) {
  // On 5 of 6 frames is under 85 %; on 17 of 20 is exactly 85 % and counts.
  auto run = [](int n, int shown) {
    BurntInScan scan;
    const std::string with = frames(n, {{100, 200, 100, 10}});
    const std::string without = frames(n, {});
    for (int i = 0; i < n; ++i) {
      const std::string& src = i < shown ? with : without;
      scan.Add({reinterpret_cast<const uint8_t*>(src.data()) + size_t(i) * kArea, kArea});
    }
    return scan.Boxes().size();
  };
  EXPECT_EQ(run(6, 5), 0u);
  EXPECT_EQ(run(20, 17), 1u);
  EXPECT_EQ(run(20, 16), 0u);
}

}  // namespace
}  // namespace tulvo::render
