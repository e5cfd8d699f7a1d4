/*
 * Finds still text by what stays put while the picture behind it changes. Add folds each grey
 * frame into per-pixel totals, the darkest and lightest level and the number of frames with an
 * edge there, so memory does not grow with the clip. Boxes reads those totals without changing
 * them, joins lasting edge pixels into groups and keeps the groups shaped and placed like
 * captions.
 */
#include "internal/render/burnt_in.h"

#include <algorithm>

namespace tulvo::render {

namespace {

constexpr size_t area = size_t(burntW) * burntH;
// Pixels of one component are joined up to this far apart in x and in y.
constexpr int reach = 3;

}  // namespace

BurntInScan::BurntInScan() : least_(area, 255), most_(area, 0), edges_(area, 0) {}

// The frame must hold at least area bytes, as both loops index it by pixel position.
void BurntInScan::Add(std::span<const uint8_t> frame) {
  ++frames_;
  for (size_t i = 0; i < area; ++i) {
    least_[i] = std::min(least_[i], frame[i]);
    most_[i] = std::max(most_[i], frame[i]);
  }
  for (int y = 1; y < burntH - 1; ++y) {
    const uint8_t* row = frame.data() + size_t(y) * burntW;
    for (int x = 1; x < burntW - 1; ++x) {
      const int gx = int(row[x + 1]) - int(row[x - 1]);
      const int gy = int(row[x + burntW]) - int(row[x - burntW]);
      // Compared with 12 squared, which saves a root: a difference of 13 levels between the two
      // neighbours counts, one of 12 does not.
      if (gx * gx + gy * gy > 144) ++edges_[size_t(y) * burntW + x];
    }
  }
}

std::vector<RecBox> BurntInScan::Boxes() const {
  if (frames_ < 6) return {};
  std::vector<uint8_t> spread(area);
  for (size_t i = 0; i < area; ++i) spread[i] = uint8_t(most_[i] - least_[i]);
  std::nth_element(spread.begin(), spread.begin() + area / 2, spread.end());
  if (spread[area / 2] <= 39) return {};

  std::vector<bool> mask(area), visited(area);
  // An edge on at least 85 % of the frames, in whole numbers: of 6 frames it takes all 6, as 5 ×
  // 20 is less than 6 × 17.
  for (size_t i = 0; i < area; ++i) mask[i] = int64_t(edges_[i]) * 20 >= frames_ * 17;

  struct Found {
    RecBox box;
    double area;
  };
  std::vector<Found> found;
  std::vector<int> stack;
  for (size_t start = 0; start < area; ++start) {
    if (!mask[start] || visited[start]) continue;
    int64_t count = 0;
    int x0 = burntW, x1 = -1, y0 = burntH, y1 = -1;
    visited[start] = true;
    stack.assign(1, int(start));
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int px = i % burntW, py = i / burntW;
      ++count;
      x0 = std::min(x0, px);
      x1 = std::max(x1, px);
      y0 = std::min(y0, py);
      y1 = std::max(y1, py);
      for (int ny = std::max(0, py - reach); ny <= std::min(burntH - 1, py + reach); ++ny) {
        for (int nx = std::max(0, px - reach); nx <= std::min(burntW - 1, px + reach); ++nx) {
          const size_t n = size_t(ny) * burntW + nx;
          if (!mask[n] || visited[n]) continue;
          // Marked when pushed rather than when popped, so no pixel is stacked or counted twice.
          visited[n] = true;
          stack.push_back(int(n));
        }
      }
    }
    const double w = double(x1 - x0 + 1) / burntW, h = double(y1 - y0 + 1) / burntH;
    const double middle = double(y0) / burntH + h / 2;
    // In pixels, a group needs 20 edge pixels, 5 columns and at most 28 rows.
    if (count < 20 || w < 0.012 || h > 0.13 || (middle <= 0.85 && middle >= 0.15)) continue;
    found.push_back({{double(x0) / burntW, double(y0) / burntH, w, h}, w * h});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.area > b.area; });
  std::vector<RecBox> boxes;
  boxes.reserve(found.size());
  for (const Found& f : found) boxes.push_back(f.box);
  return boxes;
}

std::vector<RecBox> BurntIn(std::string_view frames) {
  BurntInScan scan;
  const auto* bytes = reinterpret_cast<const uint8_t*>(frames.data());
  for (size_t at = 0; at + area <= frames.size(); at += area) scan.Add({bytes + at, area});
  return scan.Boxes();
}

}  // namespace tulvo::render
