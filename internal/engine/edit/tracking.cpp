#include "internal/engine/edit/tracking.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/eval/transform.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"

namespace tulvo::engine {
namespace {

using Frame = std::array<double, 2>;

double orOne(double v) { return v == 0 ? 1 : v; }

// A clip with a source goes by its source id here: the path message is
// about which footage was tracked.
std::string footageName(const Sources& sources, const Clip& c) {
  if (!Made(c) && !c.src.empty()) return c.src + " on " + c.track;
  return ClipName(sources, c);
}

// Refuses a path none of whose frames the clip reads over its n frames; a
// path that meets them in part is used, its ends held beyond it.
errs::Status pathReaches(const std::vector<PathPoint>& path, const Sources& sources, const Clip& c,
                         int64_t n, const std::function<double(int64_t)>& srcAt, bool plateNamed) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (int64_t f = 0; f < n; ++f) {
    const double s = srcAt(f);
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  const int64_t first = path.front().in, last = path.back().in;
  if (hi >= static_cast<double>(first) && lo <= static_cast<double>(last)) return {};
  const char* hint = plateNamed
                         ? "track the plate's frames that lie under this clip, or pick the plate "
                           "the path was tracked on"
                         : "track the frames this clip shows, or pass plate=<the clip whose "
                           "footage was tracked>";
  return fail("the path covers source frames {}–{}, but {} shows frames {}–{} of {} here: {}",
              first, last, footageName(sources, c), static_cast<int64_t>(std::floor(lo)),
              static_cast<int64_t>(std::ceil(hi)), c.src.empty() ? "its source" : c.src, hint);
}

// One key a frame in every list: a clip longer than the engine makes would
// take memory without bound while the engine is locked.
errs::Status keyable(const Sources& sources, const Clip& c, std::string_view command) {
  if (c.len <= kMadeLenMax) return {};
  return fail("{} is {} frames long: {} writes a key on each frame, for clips of up to {} frames",
              ClipName(sources, c), c.len, command, kMadeLenMax);
}

// A w near 0 (a point at the horizon of a turned picture) stays finite.
double floored(double w) { return std::abs(w) < 1e-9 ? 1e-9 : w; }

// Maps between the plate's picture, the frame and the clip's own picture
// at a clip frame, through their keyed placements.
class Mapping {
 public:
  Mapping(const Sources& sources, const Timeline& t, const Clip& c, const Clip* plate)
      : t_(t), c_(c), plate_(plate) {
    if (t.w > 0 && t.h > 0) {
      W_ = static_cast<double>(t.w);
      H_ = static_cast<double>(t.h);
    }
    plateFit_ = fitOf(sources, t, plate ? plate->src : c.src);
    clipFit_ = fitOf(sources, t, c.src);
  }

  // Where the point (u, v) of the plate's picture (0 to 1 across it) lies in
  // the frame, as parts of the frame from its top-left corner.
  Frame plateToFrame(int64_t k, double u, double v) const {
    Transform tr;
    tr.Scale = 1;
    if (plate_) tr = TransformAt(*plate_, plateFrame(k), t_.fps);
    const Mat3 m = Homography(Corners(tr, plateFit_.w * W_, plateFit_.h * H_, W_, H_));
    const double x = m[0] * u + m[1] * v + m[2];
    const double y = m[3] * u + m[4] * v + m[5];
    const double w = floored(m[6] * u + m[7] * v + m[8]);
    return {x / w / W_, y / w / H_};
  }

  // The frame point in the clip's own picture, from -0.5 to 0.5 across it.
  Frame frameToClip(int64_t k, Frame p) const {
    const Transform tr = TransformAt(c_, static_cast<double>(k), t_.fps);
    const Mat3 m = Inverse3(Homography(Corners(tr, clipFit_.w * W_, clipFit_.h * H_, W_, H_)));
    const double fx = p[0] * W_, fy = p[1] * H_;
    const double x = m[0] * fx + m[1] * fy + m[2];
    const double y = m[3] * fx + m[4] * fy + m[5];
    const double w = floored(m[6] * fx + m[7] * fy + m[8]);
    return {x / w - 0.5, y / w - 0.5};
  }

  // The plate's clip frame under clip frame k, which may lie outside it.
  double plateFrame(int64_t k) const {
    const Clip& p = plate_ ? *plate_ : c_;
    return static_cast<double>(k + c_.at - p.at);
  }
  const Clip& plate() const { return plate_ ? *plate_ : c_; }
  bool ownFootage() const { return plate_ == nullptr; }

 private:
  const Timeline& t_;
  const Clip& c_;
  const Clip* plate_;  // null: the clip's own footage
  double W_ = 1;
  double H_ = 1;
  Fit plateFit_;
  Fit clipFit_;
};

Key keyAt(int64_t f, double v) { return Key{f, v, ""}; }

// position and similarity: the clip keeps its place at its first frame and
// then moves (and turns and scales) with the tracked point.
Anim follows(const Clip& c, const Mapping& map, const std::vector<PathPoint>& samples,
             bool similarity) {
  Layer base = LayerOf(c);
  base.scale = orOne(base.scale);
  const PathPoint& p0 = samples.front();
  const Frame start = map.plateToFrame(0, p0.x + 0.5, p0.y + 0.5);
  Anim out;
  std::vector<Key>& xs = out["x"];
  std::vector<Key>& ys = out["y"];
  std::vector<Key> scales, rots;
  for (int64_t k = 0; k < static_cast<int64_t>(samples.size()); ++k) {
    const PathPoint& pk = samples[static_cast<size_t>(k)];
    const Frame at = map.plateToFrame(k, pk.x + 0.5, pk.y + 0.5);
    xs.push_back(keyAt(k, base.x + at[0] - start[0]));
    ys.push_back(keyAt(k, base.y + at[1] - start[1]));
    if (!similarity) continue;
    scales.push_back(keyAt(k, orOne(pk.s) * base.scale / orOne(p0.s)));
    rots.push_back(keyAt(k, base.rot + pk.rot - p0.rot));
  }
  if (similarity) {
    out["scale"] = std::move(scales);
    out["rot"] = std::move(rots);
  }
  return out;
}

// pin: the layer's corners on the tracked corners, as absolute positions.
errs::Status pins(const Mapping& map, const std::vector<PathPoint>& path,
                  const std::vector<PathPoint>& samples, Anim& out) {
  // Every point needs its eight numbers: a sample between two points only
  // has corners when both do.
  for (const PathPoint& p : path)
    if (!p.corners || p.corners->size() != 8)
      return fail("pin needs a path with corners, from track.region");
  std::array<std::vector<Key>, 8> lists;
  for (int64_t k = 0; k < static_cast<int64_t>(samples.size()); ++k) {
    const std::vector<double>& corners = *samples[static_cast<size_t>(k)].corners;
    for (size_t j = 0; j < 4; ++j) {
      const Frame at = map.plateToFrame(k, corners[2 * j], corners[2 * j + 1]);
      lists[2 * j].push_back(keyAt(k, at[0]));
      lists[2 * j + 1].push_back(keyAt(k, at[1]));
    }
  }
  for (size_t i = 0; i < lists.size(); ++i) out[std::string(pinKeys[i])] = std::move(lists[i]);
  return {};
}

// mask:<n>: the clip's mask n moves, turns and scales with the track,
// measured across the clip's own picture.
errs::Status masks(const Sources& sources, const Clip& c, const Mapping& map,
                   std::string_view number, const std::vector<PathPoint>& samples, Anim& out) {
  size_t n = 0;
  const char* end = number.data() + number.size();
  // Digits only: from_chars alone would take no sign but an overflow as 0.
  const bool digits = !number.empty() && std::all_of(number.begin(), number.end(), [](char ch) {
    return ch >= '0' && ch <= '9';
  });
  const auto read = digits ? std::from_chars(number.data(), end, n) : std::from_chars_result{};
  if (!digits || read.ec != std::errc() || read.ptr != end || n >= c.masks.size())
    return fail("{} has no mask {}", ClipName(sources, c), number);
  Mask base = c.masks[n];
  base.s = orOne(base.s);

  auto where = [&](int64_t k, const PathPoint& p) -> Frame {
    if (map.ownFootage()) return {p.x, p.y};
    return map.frameToClip(k, map.plateToFrame(k, p.x + 0.5, p.y + 0.5));
  };
  const PathPoint& p0 = samples.front();
  const Frame start = where(0, p0);
  // The names the mask evaluation reads, by the mask's number.
  const std::string prefix = "mask" + std::to_string(n) + ".";
  std::vector<Key>& xs = out[prefix + "x"];
  std::vector<Key>& ys = out[prefix + "y"];
  std::vector<Key>& ss = out[prefix + "s"];
  std::vector<Key>& rots = out[prefix + "rot"];
  for (int64_t k = 0; k < static_cast<int64_t>(samples.size()); ++k) {
    const PathPoint& pk = samples[static_cast<size_t>(k)];
    const Frame at = where(k, pk);
    xs.push_back(keyAt(k, base.x + at[0] - start[0]));
    ys.push_back(keyAt(k, base.y + at[1] - start[1]));
    ss.push_back(keyAt(k, orOne(pk.s) * base.s / orOne(p0.s)));
    rots.push_back(keyAt(k, base.rot + pk.rot - p0.rot));
  }
  return {};
}

errs::Status trackApply(const Sources& sources, Timeline& t, const Clip& c, const Op& op,
                        const std::vector<PathPoint>& path) {
  const Clip* plate = nullptr;
  if (!op.plate.empty() && op.plate != c.id) {
    plate = clip(std::as_const(t), op.plate);
    if (plate == nullptr) return fail("no clip {}", op.plate);
  }
  const Mapping map(sources, t, c, plate);
  const Clip& footage = map.plate();
  auto srcAt = [&](int64_t k) { return SrcFrame(footage, map.plateFrame(k)); };
  if (auto s = pathReaches(path, sources, footage, c.len, srcAt, !op.plate.empty()); !s) return s;

  const std::string& target = op.target;
  const bool mask = target.size() >= 5 && target.starts_with("mask:");
  if (!mask && !target.empty() && target != "position" && target != "similarity" && target != "pin")
    return fail("target is position, similarity, pin or mask:<n>");

  std::vector<PathPoint> samples;
  samples.reserve(static_cast<size_t>(c.len));
  for (int64_t k = 0; k < c.len; ++k) samples.push_back(pathAt(path, srcAt(k)));

  Anim lists;
  if (mask) {
    if (auto s = masks(sources, c, map, std::string_view(target).substr(5), samples, lists); !s)
      return s;
  } else if (target == "pin") {
    if (auto s = pins(map, path, samples, lists); !s) return s;
  } else {
    lists = follows(c, map, samples, target == "similarity");
  }
  writeKeys(t, c.id, std::move(lists));
  return {};
}

}  // namespace

PathPoint pathAt(const std::vector<PathPoint>& path, double sf) {
  const PathPoint& first = path.front();
  if (sf <= static_cast<double>(first.in)) return first;
  // The first point from the second on at or after sf; the path is sorted,
  // so a long one costs no scan per frame.
  auto b = std::lower_bound(path.begin() + 1, path.end(), sf, [](const PathPoint& p, double f) {
    return static_cast<double>(p.in) < f;
  });
  if (b == path.end()) return path.back();
  const PathPoint& a = *(b - 1);
  const double k =
      (sf - static_cast<double>(a.in)) / static_cast<double>(std::max<int64_t>(b->in - a.in, 1));
  auto blend = [k](double from, double to) { return from + (to - from) * k; };
  PathPoint p;
  p.in = static_cast<int64_t>(std::trunc(sf));
  p.x = blend(a.x, b->x);
  p.y = blend(a.y, b->y);
  p.s = blend(a.s, b->s);
  p.rot = blend(a.rot, b->rot);
  p.conf = std::min(a.conf, b->conf);
  if (a.corners && b->corners && a.corners->size() == b->corners->size()) {
    std::vector<double> corners(a.corners->size());
    for (size_t i = 0; i < corners.size(); ++i)
      corners[i] = blend((*a.corners)[i], (*b->corners)[i]);
    p.corners = std::move(corners);
  }
  return p;
}

Fit fitOf(const Sources& sources, const Timeline& t, const std::string& src) {
  const Source* s = src.empty() ? nullptr : sources.find(src);
  if (s == nullptr || s->w <= 0 || s->h <= 0 || t.w <= 0 || t.h <= 0) return {};
  const double frame = static_cast<double>(t.w) / static_cast<double>(t.h);
  const double picture = static_cast<double>(s->w) / static_cast<double>(s->h);
  if (frame > picture) return {picture / frame, 1};
  return {1, frame / picture};
}

errs::Status trackOps(Ctx& x) {
  const Op& op = x.op;
  const Clip* c = clip(std::as_const(x.t), op.clip);
  if (c == nullptr) return fail("no clip {}", op.clip);
  if (auto s = writable(x.t, c->track); !s) return s;
  if (op.path.empty()) return fail("{} needs a path, from track.region or track.shake", op.op);
  if (auto s = keyable(x.sources, *c, op.op); !s) return s;
  std::vector<PathPoint> path = op.path;
  std::stable_sort(path.begin(), path.end(),
                   [](const PathPoint& a, const PathPoint& b) { return a.in < b.in; });
  if (op.op == "stabilize") {
    auto own = [c](int64_t k) { return SrcFrame(*c, static_cast<double>(k)); };
    if (auto s = pathReaches(path, x.sources, *c, c->len, own, false); !s) return s;
    return stabilize(x.sources, x.t, *c, path, op.zoom);
  }
  return trackApply(x.sources, x.t, *c, op, path);
}

void writeKeys(Timeline& t, const std::string& clipID, Anim lists) {
  Clip* c = clip(t, clipID);
  for (auto& [name, keys] : lists) c->anim[name] = std::move(keys);
}

}  // namespace tulvo::engine
