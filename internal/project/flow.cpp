#include "internal/project/flow.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "internal/safefile/workers.h"

namespace tulvo::project {

namespace {

// The furthest a block is searched, in pixels either way.
constexpr int reach = 8;

struct shift {
  int dx = 0;
  int dy = 0;
  double cost = std::numeric_limits<double>::infinity();
};

// The shift that takes the block [x0, x1) × [y0, y1) of a best onto b: the
// motion of its content from a to b. A small penalty on distance keeps a
// flat block still; on equal cost the first shift tried stays.
shift quarterShift(std::string_view a, std::string_view b, int x0, int y0, int x1, int y1) {
  auto px = [](std::string_view p, int x, int y) { return int(uint8_t(p[size_t(y) * flowW + x])); };
  shift best;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      int64_t sum = 0, count = 0;
      for (int y = y0; y < y1; ++y) {
        if (y + dy < 0 || y + dy >= flowH) continue;
        for (int x = x0; x < x1; ++x) {
          if (x + dx < 0 || x + dx >= flowW) continue;
          sum += std::abs(px(a, x, y) - px(b, x + dx, y + dy));
          ++count;
        }
      }
      if (count == 0) continue;
      const double cost = double(sum) / double(count) + 0.01 * std::hypot(dx, dy);
      if (cost < best.cost) best = {dx, dy, cost};
    }
  }
  return best;
}

// Kept for the process: starting threads for every step would cost more
// than the searches.
safefile::Workers& searchers() {
  static auto* workers = new safefile::Workers(3);
  return *workers;
}

}  // namespace

FlowStep FlowBetween(std::string_view later, std::string_view earlier, double rate) {
  constexpr int hw = flowW / 2, hh = flowH / 2;
  // Top left, top right, bottom left, bottom right.
  constexpr std::array<std::array<int, 4>, 4> blocks{
      {{0, 0, hw, hh}, {hw, 0, flowW, hh}, {0, hh, hw, flowH}, {hw, hh, flowW, flowH}}};
  std::array<shift, 4> q;
  std::vector<std::function<errs::Status()>> jobs;
  for (size_t i = 0; i < blocks.size(); ++i)
    jobs.push_back([&, i]() -> errs::Status {
      const auto& [x0, y0, x1, y1] = blocks[i];
      q[i] = quarterShift(later, earlier, x0, y0, x1, y1);
      return {};
    });
  (void)searchers().together(jobs);

  const double mdx = (q[0].dx + q[1].dx + q[2].dx + q[3].dx) / 4.0;
  const double mdy = (q[0].dy + q[1].dy + q[2].dy + q[3].dy) / 4.0;
  const double across = ((q[0].dx + q[2].dx) - (q[1].dx + q[3].dx)) / 2.0 / 32.0;
  const double down = ((q[0].dy + q[1].dy) - (q[2].dy + q[3].dy)) / 2.0 / 18.0;
  const double turn = ((q[0].dy + q[2].dy) - (q[1].dy + q[3].dy)) / 2.0 / 32.0;
  FlowStep st;
  // The search found the way from later to earlier; the step runs forward.
  st.DX = float(-mdx / 64.0 * rate);
  st.DY = float(-mdy / 64.0 * rate);
  st.Zoom = float((across + down) / 2.0 * rate);
  st.Rot = float(turn * rate);
  st.Rest = float((q[0].cost + q[1].cost + q[2].cost + q[3].cost) / 4.0);
  st.Cut = st.Rest > flowCutRest;
  return st;
}

std::string FlowWords(double dx, double dy, double zoom, double rot) {
  static constexpr std::array<const char*, 8> ways = {"right", "down right", "down", "down left",
                                                      "left",  "up left",    "up",   "up right"};
  std::string words;
  auto add = [&](std::string_view w) {
    if (!words.empty()) words += ", ";
    words += w;
  };
  if (std::hypot(dx, dy) > 0.12) {
    const auto sector = static_cast<int64_t>(std::round(std::atan2(dy, dx) * 180.0 / M_PI / 45.0));
    add(std::string("moving ") + ways[size_t(((sector % 8) + 8) % 8)]);
  }
  if (zoom > 0.25) add("zooming in");
  if (zoom < -0.25) add("pulling back");
  if (std::abs(rot) > 0.4) add("rolling");
  return words.empty() ? "steady" : words;
}

namespace {

// A side's mean motion over its steps that are not cuts; all 0 for none.
struct meanMotion {
  double dx = 0, dy = 0, zoom = 0, rot = 0;
  double speed() const { return std::hypot(dx, dy); }
};

meanMotion meanOf(const std::vector<FlowStep>& steps) {
  meanMotion m;
  int n = 0;
  for (const FlowStep& st : steps) {
    if (st.Cut) continue;
    m.dx += st.DX;
    m.dy += st.DY;
    m.zoom += st.Zoom;
    m.rot += st.Rot;
    ++n;
  }
  if (n > 0) m = {m.dx / n, m.dy / n, m.zoom / n, m.rot / n};
  return m;
}

}  // namespace

FlowMeet FlowAcross(const std::vector<FlowStep>& before, const std::vector<FlowStep>& after) {
  constexpr double moves = 0.12, zooms = 0.25;
  const meanMotion a = meanOf(before), b = meanOf(after);
  const bool aMoves = a.speed() > moves, bMoves = b.speed() > moves;
  std::string carries;
  if (aMoves && bMoves) {
    const double cosine = (a.dx * b.dx + a.dy * b.dy) / (a.speed() * b.speed());
    carries = cosine > 0.4    ? "the same way: the eye carries across"
              : cosine > -0.4 ? "across each other"
                              : "the opposite way: it bumps";
  } else if (aMoves || bMoves || std::abs(a.zoom) > zooms || std::abs(b.zoom) > zooms) {
    carries = "one shot moves, the other is steady";
  } else {
    carries = "neither shot moves much";
  }
  return {FlowWords(a.dx, a.dy, a.zoom, a.rot), FlowWords(b.dx, b.dy, b.zoom, b.rot), carries};
}

}  // namespace tulvo::project
