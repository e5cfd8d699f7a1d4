// Taking the shake out of a clip's own footage: the clip moves, turns and
// scales against the measured shake, zoomed so no frame corner shows past
// the moved picture.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "internal/engine/edit/tracking.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/refusal.h"

namespace tulvo::engine {
namespace {

constexpr double kDefaultMost = 1.5;

double orOne(double v) { return v == 0 ? 1 : v; }

// The least z with |a - z b| <= z h, where a is a frame corner and z b the
// picture's shifted centre along one of the picture's axes, and z h its
// half size there. The keys shift the picture by z times the shake, so
// the zoom enters both sides; a shift of half the picture or more per
// unit of zoom is never covered.
double leastZoom(double a, double b, double h) {
  if (h <= std::abs(b)) return std::numeric_limits<double>::infinity();
  return std::max(a / (b + h), -a / (h - b));
}

}  // namespace

errs::Status stabilize(const Sources& sources, Timeline& t, const Clip& c,
                       const std::vector<PathPoint>& path, std::optional<double> zoom) {
  if (zoom && (*zoom < 1 || *zoom > 4)) return fail("zoom is 1 to 4");
  const Fit fit = fitOf(sources, t, c.src);
  double W = 16, H = 9;
  if (t.w > 0 && t.h > 0) {
    W = static_cast<double>(t.w);
    H = static_cast<double>(t.h);
  }
  const Layer base = LayerOf(c);
  const double sc = orOne(base.scale);

  std::vector<PathPoint> samples;
  samples.reserve(static_cast<size_t>(c.len));
  for (int64_t k = 0; k < c.len; ++k)
    samples.push_back(pathAt(path, SrcFrame(c, static_cast<double>(k))));

  double need = 1;
  const std::array<std::array<double, 2>, 4> corners{
      {{-W / 2, -H / 2}, {W / 2, -H / 2}, {W / 2, H / 2}, {-W / 2, H / 2}}};
  for (const PathPoint& p : samples) {
    const double g = orOne(p.s);
    // Into the picture's axes: the picture turns by the rot key.
    const double theta = -(p.rot + base.rot) * std::numbers::pi / 180;
    const double cs = std::cos(theta), sn = std::sin(theta);
    const double px = p.x * fit.w * W, py = p.y * fit.h * H;
    const double bx = px * cs - py * sn, by = px * sn + py * cs;
    const double hw = g * sc * fit.w * W / 2, hh = g * sc * fit.h * H / 2;
    for (const auto& [cx, cy] : corners) {
      const double dx = cx - base.x * W, dy = cy - base.y * H;
      const double ax = dx * cs - dy * sn, ay = dx * sn + dy * cs;
      need = std::max({need, leastZoom(ax, bx, hw), leastZoom(ay, by, hh)});
    }
  }
  const double z = zoom ? *zoom : std::min(need, kDefaultMost);

  Anim lists;
  std::vector<Key>& xs = lists["x"];
  std::vector<Key>& ys = lists["y"];
  std::vector<Key>& scales = lists["scale"];
  std::vector<Key>& rots = lists["rot"];
  for (int64_t k = 0; k < c.len; ++k) {
    const PathPoint& p = samples[static_cast<size_t>(k)];
    xs.push_back(Key{k, p.x * fit.w * z + base.x, ""});
    ys.push_back(Key{k, p.y * fit.h * z + base.y, ""});
    scales.push_back(Key{k, orOne(p.s) * z * sc, ""});
    rots.push_back(Key{k, p.rot + base.rot, ""});
  }
  writeKeys(t, c.id, std::move(lists));
  return {};
}

}  // namespace tulvo::engine
