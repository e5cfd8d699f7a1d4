#include "internal/reference/pictures.h"

#include <gtest/gtest.h>

#include <vector>

namespace tulvo::reference {
namespace {

// A w × h grey picture for WordsIn, with cells painted on it.
struct Page {
  int w, h;
  std::vector<uint8_t> rgb;
  Page(int w, int h) : w(w), h(h), rgb(size_t(w) * h * 3, 128) {}
  void set(int x, int y, uint8_t v) {
    for (int ch = 0; ch < 3; ++ch) rgb[(size_t(y) * w + x) * 3 + ch] = v;
  }
  // A cell at row r, column c whose nine left columns are light above a
  // dark bottom row, and whose tenth column is the opposite of them on
  // the first `edges` rows: every step lies where the ninth meets the tenth.
  void stroke(int r, int c, int edges = 8, int hi = 255, int lo = 0) {
    for (int y = 0; y < 8; ++y) {
      const int left = y == 7 ? lo : hi, tenth = y < edges ? hi + lo - left : left;
      for (int x = 0; x < 10; ++x) set(c * 10 + x, r * 8 + y, uint8_t(x == 9 ? tenth : left));
    }
  }
  void word(int r, int c0 = 0) {
    for (int c = c0; c < c0 + 3; ++c) stroke(r, c);
  }
  refMark mark() const { return WordsIn(rgb.data(), w, h); }
};

TEST(WordsIn, FindsTheBandOfWords) {
  struct Case {
    const char* name;
    Page page;
    bool on;
    double y, hh;
  } cases[] = {
      {"no cells across",
       [] {
         Page p(9, 32);
         return p;
       }(),
       false, 0, 0},
      {"no cells down",
       [] {
         Page p(40, 7);
         return p;
       }(),
       false, 0, 0},
      {"one row of words",
       [] {
         Page p(40, 32);
         p.word(1);
         return p;
       }(),
       true, 8.0 / 32, 8.0 / 32},
      // A remainder on the right is not a cell.
      {"words right of the remainder",
       [] {
         Page p(45, 32);
         p.word(2, 1);
         return p;
       }(),
       true, 16.0 / 32, 8.0 / 32},
      {"a row without words inside the band",
       [] {
         Page p(40, 32);
         p.word(0);
         p.word(2);
         return p;
       }(),
       true, 0, 24.0 / 32},
      {"lit cells not side by side",
       [] {
         Page p(40, 32);
         p.stroke(1, 0);
         p.stroke(1, 1);
         p.stroke(1, 3);
         return p;
       }(),
       false, 0, 0},
      // Seven steps are not enough.
      {"too few edges",
       [] {
         Page p(40, 32);
         for (int c = 0; c < 3; ++c) p.stroke(1, c, 7);
         return p;
       }(),
       false, 0, 0},
      {"too little contrast",
       [] {
         Page p(40, 32);
         for (int c = 0; c < 3; ++c) p.stroke(1, c, 8, 200, 90);
         return p;
       }(),
       false, 0, 0},
      // Three rows of four are more than half: a busy picture.
      {"a busy picture",
       [] {
         Page p(40, 32);
         for (int r = 0; r < 3; ++r) p.word(r);
         return p;
       }(),
       false, 0, 0},
  };
  for (const auto& c : cases) {
    const refMark m = c.page.mark();
    EXPECT_EQ(m.On, c.on) << c.name;
    EXPECT_DOUBLE_EQ(m.Y, c.y) << c.name;
    EXPECT_DOUBLE_EQ(m.H, c.hh) << c.name;
  }
}

}  // namespace
}  // namespace tulvo::reference
