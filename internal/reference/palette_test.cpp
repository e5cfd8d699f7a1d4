/*
 * Runs PaletteOf over a table of small pixel sets whose palettes can be worked out by hand, and
 * compares both the strings and their order.
 */
#include "internal/reference/pictures.h"

#include <gtest/gtest.h>

namespace tulvo::reference {
namespace {

std::vector<Colour> repeat(Colour c, int n) { return std::vector<Colour>(size_t(n), c); }

std::vector<Colour> join(std::vector<Colour> x, const std::vector<Colour>& y) {
  x.insert(x.end(), y.begin(), y.end());
  return x;
}

// Red and blue turn about.
std::vector<Colour> alternating(int n) {
  std::vector<Colour> out;
  for (int i = 0; i < n; ++i) out.push_back(i % 2 ? Colour{0, 0, 255} : Colour{255, 0, 0});
  return out;
}

// Two pixels with k = 4 make two centres of one pixel each, and the tie leaves blue first because
// it starts darker. Fifty equal pixels start five equal centres, and the first takes them all.
// Among the 11999, red leads by 6000 to 5999.
TEST(PaletteOf, NamesTheMostUsedColoursFirst) {
  const Colour red{255, 0, 0}, blue{0, 0, 255};
  struct Case {
    const char* name;
    std::vector<Colour> pixels;
    int k;
    std::vector<std::string> want;
  } cases[] = {
      {"no pixels", {}, 3, {}},
      {"fewer pixels than colours", {red, blue}, 4, {"#0000ff", "#ff0000"}},
      {"one colour", repeat({10, 20, 30}, 50), 5, {"#0a141e"}},
      {"more red than blue", join(repeat(blue, 15), repeat(red, 25)), 2, {"#ff0000", "#0000ff"}},
      {"channels round half up", {{0.5, 127.5, 254.49}}, 1, {"#0180fe"}},
      // 11999 pixels stay whole; 12000 keep every second one, all red.
      {"a set just under the thinning", alternating(11999), 2, {"#ff0000", "#0000ff"}},
      {"a thinned set", alternating(12000), 2, {"#ff0000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(PaletteOf(c.pixels, c.k), c.want) << c.name;
}

}  // namespace
}  // namespace tulvo::reference
