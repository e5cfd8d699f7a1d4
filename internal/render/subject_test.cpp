#include "internal/render/subject.h"

#include <gtest/gtest.h>

#include <vector>

namespace tulvo::render {
namespace {

constexpr size_t kArea = size_t(subjW) * subjH;

// A texture with no repeat within the shift range, defined past the frame
// so a moved copy can be cut from it.
uint8_t texture(int x, int y) {
  uint32_t h = uint32_t(x + 1000) * 73856093u ^ uint32_t(y + 1000) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return uint8_t(h >> 24);
}

TEST(SubjShift, FindsTheCameraMove) {
  std::vector<uint8_t> a(kArea), moved(kArea);
  for (int y = 0; y < subjH; ++y) {
    for (int x = 0; x < subjW; ++x) {
      a[size_t(y) * subjW + x] = texture(x, y);
      // The same picture 5 pixels to the right and 2 up.
      moved[size_t(y) * subjW + x] = texture(x - 5, y + 2);
    }
  }
  Shift same = SubjShift(a, a);
  EXPECT_EQ(same.dx, 0);
  EXPECT_EQ(same.dy, 0);
  Shift s = SubjShift(a, moved);
  EXPECT_EQ(s.dx, 5);
  EXPECT_EQ(s.dy, -2);
  // A flat picture matches at every shift: the first tried stays.
  std::vector<uint8_t> flat(kArea, 9);
  Shift first = SubjShift(flat, flat);
  EXPECT_EQ(first.dx, -16);
  EXPECT_EQ(first.dy, -10);
}

void fill(std::vector<float>& mask, int x0, int y0, int w, int h, float v = 1) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) mask[size_t(y) * subjW + x] = v;
}

TEST(SubjBlob, StrongestBlobOfCells) {
  std::vector<float> one(kArea);
  fill(one, 8, 4, 4, 4);  // cell (2, 1), sum 16
  SubjPoint p = SubjBlob(one);
  EXPECT_EQ(p.Seen, 1);
  EXPECT_DOUBLE_EQ(p.W, 1.0 / 40);
  EXPECT_DOUBLE_EQ(p.H, 1.0 / 22);
  EXPECT_DOUBLE_EQ(p.X, 2.5 / 40 - 0.5);
  EXPECT_DOUBLE_EQ(p.Y, 1.5 / 22 - 0.5);

  // One matched pixel a cell never makes a cell.
  std::vector<float> scattered(kArea);
  for (int y = 0; y < 88; y += 4)
    for (int x = 0; x < subjW; x += 4) scattered[size_t(y) * subjW + x] = 1;
  EXPECT_EQ(SubjBlob(scattered), SubjPoint{});

  // The larger of two blobs wins; cells touching at a corner join, and the
  // last two rows do not count.
  std::vector<float> two(kArea);
  fill(two, 0, 0, 4, 4);
  fill(two, 100, 40, 4, 4);
  fill(two, 104, 44, 4, 4);
  fill(two, 0, 88, 160, 2);
  SubjPoint big = SubjBlob(two);
  EXPECT_DOUBLE_EQ(big.X, 26.0 / 40 - 0.5);
  EXPECT_DOUBLE_EQ(big.Y, 11.0 / 22 - 0.5);
  EXPECT_DOUBLE_EQ(big.W, 2.0 / 40);
  EXPECT_DOUBLE_EQ(big.H, 2.0 / 22);
}

TEST(SubjAll, PixelsWithThreeNeighbours) {
  std::vector<float> seven(kArea);
  fill(seven, 20, 20, 7, 1);
  EXPECT_EQ(SubjAll(seven), SubjPoint{});
  // Only the centre and the four edge middles of a 3 × 3 square count.
  std::vector<float> small(kArea);
  fill(small, 20, 20, 3, 3);
  EXPECT_EQ(SubjAll(small), SubjPoint{});
  // A 4 × 4 square: all but its corners, 12 pixels.
  std::vector<float> square(kArea);
  fill(square, 10, 20, 4, 4);
  SubjPoint p = SubjAll(square);
  EXPECT_EQ(p.Seen, 1);
  EXPECT_DOUBLE_EQ(p.X, 12.0 / 160 - 0.5);
  EXPECT_DOUBLE_EQ(p.Y, 22.0 / 90 - 0.5);
  EXPECT_DOUBLE_EQ(p.W, 4.0 / 160);
  EXPECT_DOUBLE_EQ(p.H, 4.0 / 90);
  // Rows past 88 and the border columns are not looked at.
  std::vector<float> edge(kArea);
  fill(edge, 0, 0, 1, 90);
  fill(edge, 40, 89, 40, 1);
  EXPECT_EQ(SubjAll(edge), SubjPoint{});
}

SubjPoint seen(double x, double w = 0.1) { return {.X = x, .Y = -x, .W = w, .H = w, .Seen = 1}; }

TEST(SubjSmooth, FillsGapsThenSmooths) {
  // A straight path stays straight through both passes away from its ends,
  // so the two filled points show what the gap was given.
  std::vector<SubjPoint> path;
  for (int i = 0; i < 13; ++i) path.push_back(seen(0.01 * i, i < 5 ? 0.1 : 0.2));
  path[5] = path[6] = SubjPoint{};
  SubjSmooth(path);
  EXPECT_DOUBLE_EQ(path[5].X, 0.05);
  EXPECT_DOUBLE_EQ(path[6].X, 0.06);
  EXPECT_DOUBLE_EQ(path[6].Y, -0.06);
  EXPECT_EQ(path[5].Seen, 0);
  EXPECT_EQ(path[4].Seen, 1);

  // Seen, unseen, unseen, seen: x 0, 0.1, 0.2, 0.3 before smoothing; the
  // medians are 0.1, 0.2, 0.2, 0.2 (the upper middle of four) and their
  // mean 0.175 everywhere. Width comes from the earlier seen point.
  std::vector<SubjPoint> four = {seen(0, 0.1), {}, {}, seen(0.3, 0.5)};
  SubjSmooth(four);
  for (const SubjPoint& p : four) EXPECT_DOUBLE_EQ(p.X, 0.175);
  // Widths 0.1, 0.1, 0.1, 0.5 (not drawn out towards 0.5): medians 0.1.
  EXPECT_DOUBLE_EQ(four[0].W, 0.1);
  EXPECT_DOUBLE_EQ(four[2].W, 0.1);

  // Ends: before the first seen point and after the last the points copy it.
  std::vector<SubjPoint> ends = {{}, {}, seen(0.4), seen(0.4), seen(0.4), {}, {}};
  SubjSmooth(ends);
  for (const SubjPoint& p : ends) EXPECT_DOUBLE_EQ(p.X, 0.4);

  // A lone spike is taken out by the median; rounding is to thousandths.
  std::vector<SubjPoint> spike(7, seen(0.1234));
  spike[3].X = 0.9;
  SubjSmooth(spike);
  for (const SubjPoint& p : spike) EXPECT_DOUBLE_EQ(p.X, 0.123);
}

}  // namespace
}  // namespace tulvo::render
