// Following a subject through small pictures: the camera's own shift
// between two grey frames, the subject point of a match mask, and the
// smoothing of a path of such points.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tulvo::render {

// The size of the pictures subjects are found in.
inline constexpr int subjW = 160, subjH = 90;

// One subject sample: the centre as an offset from the picture's centre and
// the extent, in parts of the picture's width and height.
struct SubjPoint {
  int64_t In = 0;  // the source frame; the caller fills it
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;
  int Seen = 0;  // 1 when found in this picture

  bool operator==(const SubjPoint&) const = default;
};

struct Shift {
  int dx = 0;
  int dy = 0;
};

// The shift, dx in -16..16 and dy in -10..10, at which b best matches a:
// the least mean absolute difference between a(x, y) and b(x + dx, y + dy)
// over every second pixel away from the borders. Both are subjW × subjH
// grey pictures.
Shift SubjShift(std::span<const uint8_t> a, std::span<const uint8_t> b);

// The strongest 8-connected blob of 4 × 4 cells holding at least 2 of the
// subjW × subjH mask's sum, over the top 88 rows; a zero point when no cell
// is on.
SubjPoint SubjBlob(std::span<const float> mask);

// The on-pixels with at least three of their four neighbours on, taken
// whole; a zero point when fewer than 8 count.
SubjPoint SubjAll(std::span<const float> mask);

// Fills the unseen points from their seen neighbours, then smooths each of
// x, y, w and h by a median of five and a mean of seven.
std::vector<SubjPoint>& SubjSmooth(std::vector<SubjPoint>& points);

}  // namespace tulvo::render
