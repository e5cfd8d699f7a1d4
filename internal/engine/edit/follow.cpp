/*
 * Turns a tracked path into keys for the layer's offset. The path is sorted, each chosen clip
 * frame is mapped to a source frame, the subject's place there is interpolated, and the result
 * becomes a limited offset.
 */
#include "internal/engine/edit/follow.h"

#include <algorithm>

#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"

namespace tulvo::engine {
namespace {

struct Position {
  double x = 0;
  double y = 0;
};

// The subject at source frame s, between the path's points.
Position at(const std::vector<PathPoint>& path, double s) {
  const PathPoint& first = path.front();
  const PathPoint& last = path.back();
  if (s <= static_cast<double>(first.in)) return {first.x, first.y};
  if (s > static_cast<double>(last.in)) return {last.x, last.y};
  // The returns above leave s after the first point and no later than the last, so a point is
  // always found and has one before it.
  auto b = std::find_if(path.begin() + 1, path.end(),
                        [s](const PathPoint& p) { return s <= static_cast<double>(p.in); });
  const PathPoint& a = *(b - 1);
  const double t =
      (s - static_cast<double>(a.in)) / static_cast<double>(std::max<int64_t>(b->in - a.in, 1));
  return {a.x + (b->x - a.x) * t, a.y + (b->y - a.y) * t};
}

// The layer offset that brings the subject to the middle, no further than
// keeps the picture over the frame's edge.
double offset(double v, double part, double scale) {
  // Half of what the scaled picture has beyond the frame: 1 at scale 1.5 gives 0.25, and a picture
  // smaller than the frame gives 0.
  const double d = std::max((part * scale - 1) / 2, 0.0);
  return std::clamp(-v * part * scale, -d, d);
}

}  // namespace

void follow(Clip& c, std::vector<PathPoint> path, double scale, double pw, double ph) {
  if (path.empty()) return;
  std::stable_sort(path.begin(), path.end(),
                   [](const PathPoint& a, const PathPoint& b) { return a.in < b.in; });

  Layer layer = LayerOf(c);
  layer.scale = scale;
  c.layer = layer;

  std::vector<int64_t> frames;
  const int64_t last = std::max<int64_t>(c.len - 1, 0);
  for (int64_t f = 0; f < last; f += 3) frames.push_back(f);
  // Added apart from the loop, which stops short of it, so the last frame is keyed exactly once.
  frames.push_back(last);

  std::vector<Key> xs, ys;
  for (int64_t f : frames) {
    const Position p = at(path, SrcFrame(c, static_cast<double>(f)));
    xs.push_back(Key{f, offset(p.x, pw, scale), ""});
    ys.push_back(Key{f, offset(p.y, ph, scale), ""});
  }
  // Replaces all earlier x and y keys; other keyed values stay.
  c.anim["x"] = std::move(xs);
  c.anim["y"] = std::move(ys);
}

}  // namespace tulvo::engine
