/*
 * Follows a region of a source picture from frame to frame and gives its place, size and turn on
 * each one. A tracker holds matched points in the starting frame and the current one, and a model
 * h that carries the first onto the second; each step moves the points, refits h and drops what
 * disagrees. trackRead checks the request, tracks forward from at, then, when at is later than
 * from, holds the earlier frames and tracks back through them. The two halves are joined in frame
 * order.
 */
#include "internal/server/oprun/tracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "internal/server/oprun/flow.h"
#include "internal/server/oprun/grey_frames.h"

namespace tulvo::oprun {

namespace {

// The last three are distances in pixels of the grey frame: how far a point may land from its
// start after going there and back, how far it may lie from the fitted model, and how near a new
// point may be to one already held.
constexpr int trackPoints = 150;
constexpr int spacing = 6;
constexpr double backWithin = 1.0;
constexpr double fitWithin = 2.0;
constexpr double topUpApart = 4.0;

double dist(xy a, xy b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The fewest point pairs that settle each model. It has to agree with fitOf, and in both any other
// mode is treated as a plain move.
size_t needOf(const std::string& mode) {
  if (mode == "planar") return 4;
  if (mode == "similarity") return 2;
  return 1;
}

FitFunc fitOf(const std::string& mode) {
  if (mode == "planar") return fitHomography;
  if (mode == "similarity") return fitSimilarity;
  return fitMove;
}

Quad mapped(const Homography& h, const Quad& q) {
  Quad out;
  for (size_t k = 0; k < 4; ++k) out[k] = applyH(h, q[k]);
  return out;
}

std::vector<xy> cornersIn(const greyFrame& f, const Quad& q, int most) {
  return corners(
      f, [&](xy p) { return inQuad(p, q); }, most, spacing);
}

engine::PathPoint pointOf(const tracker& t, int64_t in, int w, int h) {
  const Quad m = mapped(t.h, t.shape);
  engine::PathPoint p;
  p.in = in;
  std::vector<double> cs;
  double mx = 0, my = 0;
  for (const xy& c : m) {
    cs.push_back(c.x / w);
    cs.push_back(c.y / h);
    mx += c.x;
    my += c.y;
  }
  p.corners = std::move(cs);
  // The asked x runs from 0 to 1 but the answer is measured from the picture's centre, so an asked
  // 0.609 comes back as 0.109 on the first frame.
  p.x = mx / 4 / w - 0.5;
  p.y = my / 4 / h - 0.5;
  // Size and turn are read from the region's first edge alone, against the same edge in the
  // starting shape. The 1e-6 keeps an edge of no length from dividing by zero.
  const xy e{m[1].x - m[0].x, m[1].y - m[0].y};
  const xy e0{t.shape[1].x - t.shape[0].x, t.shape[1].y - t.shape[0].y};
  p.s = std::hypot(e.x, e.y) / std::max(std::hypot(e0.x, e0.y), 1e-6);
  p.rot = (std::atan2(e.y, e.x) - std::atan2(e0.y, e0.x)) * 180 / std::numbers::pi;
  p.conf = t.confidence;
  return p;
}

// The region's four corners in pixels of a w × h grey frame, or none.
std::optional<Quad> shapeOf(const TrackAsk& ask, int w, int h) {
  // Any other number of corners is passed over and the box is used. Both ways give the corners as
  // fractions scaled to pixels.
  if (ask.Corners.size() == 8) {
    Quad q;
    for (size_t k = 0; k < 4; ++k) q[k] = {ask.Corners[2 * k] * w, ask.Corners[2 * k + 1] * h};
    return q;
  }
  // Written as a negated comparison so that a NaN is refused as well.
  if (!(ask.W > 0) || !(ask.H > 0)) return std::nullopt;
  const double l = (ask.X - ask.W / 2) * w, r = (ask.X + ask.W / 2) * w;
  const double t = (ask.Y - ask.H / 2) * h, b = (ask.Y + ask.H / 2) * h;
  return Quad{xy{l, t}, xy{r, t}, xy{r, b}, xy{l, b}};
}

}  // namespace

tracker newTracker(greyFrame first, std::string mode, int wanted, const Quad& shape) {
  tracker t;
  t.mode = std::move(mode);
  t.wanted = wanted;
  t.shape = shape;
  t.prev = pyramid(std::move(first));
  // ref and now stay in step from here on: now[i] is where ref[i] has got to. Both start out the
  // same.
  t.ref = cornersIn(t.prev[0], shape, wanted);
  t.now = t.ref;
  return t;
}

bool tracker::step(greyFrame next) {
  Pyramid pyr = pyramid(std::move(next));
  std::vector<xy> keptRef, keptNew;
  for (size_t i = 0; i < now.size(); ++i) {
    const Followed there = lkPoint(prev, pyr, now[i], applyH(h, ref[i]));
    if (!there.found) continue;
    // Follows the point back again; one that does not return to within a pixel of its start has
    // slid onto something else and is dropped.
    const Followed back = lkPoint(pyr, prev, there.at, now[i]);
    if (!back.found || dist(back.at, now[i]) > backWithin) continue;
    keptRef.push_back(ref[i]);
    keptNew.push_back(there.at);
  }
  // Replaced before the fit, so prev is the newest frame even when the step fails. The new seeding
  // in trackRead depends on that.
  prev = std::move(pyr);

  const Consensus fit = ransac(keptRef, keptNew, needOf(mode), fitOf(mode), fitWithin);
  // h is left as it was, so the region stays where it was last placed.
  if (!fit.ok) {
    ref = std::move(keptRef);
    now = std::move(keptNew);
    confidence = 0;
    return false;
  }
  h = fit.h;
  ref.clear();
  now.clear();
  for (size_t i = 0; i < keptRef.size(); ++i)
    if (fit.inliers[i]) {
      ref.push_back(keptRef[i]);
      now.push_back(keptNew[i]);
    }
  // The share of surviving points that agree with the model: 90 of 120 gives 0.75.
  confidence = double(now.size()) / double(std::max<size_t>(keptRef.size(), 1));
  if (int(now.size()) < wanted / 2) {
    // With 150 wanted, topping up starts below 75. New corners are found in the current frame, so
    // their place in the starting frame comes from running the model backwards.
    const Homography back = engine::Inverse3(h);
    for (const xy& c : cornersIn(prev[0], mapped(h, shape), wanted - int(now.size()))) {
      if (std::any_of(now.begin(), now.end(), [&](xy p) { return dist(p, c) < topUpApart; }))
        continue;
      now.push_back(c);
      ref.push_back(applyH(back, c));
    }
  }
  return true;
}

errs::Result<std::vector<engine::PathPoint>> trackRead(const server::Server& s,
                                                       std::stop_token stop, TrackAsk ask) {
  if (ask.Mode.empty()) ask.Mode = "similarity";
  if (ask.Mode != "move" && ask.Mode != "similarity" && ask.Mode != "planar")
    return errs::Error(errs::Kind::invalid, "mode is move, similarity or planar");
  if (ask.From >= ask.To) return errs::Error(errs::Kind::invalid, "to must be after from");
  // An at outside the range is quietly moved to from, and no backward pass follows.
  if (ask.At < ask.From || ask.At > ask.To) ask.At = ask.From;
  // Reading runs at the frame rate; a missing one cannot place a frame.
  if (!(ask.FPS > 0))
    return errs::Error(errs::Kind::invalid, "a track needs the source's frame rate");
  if (ask.To - ask.From + 1 > mostTrackFrames)
    return errs::Error(errs::Kind::invalid,
                       fmt::format("a track reads at most {} frames: from {} to {} is {}",
                                   mostTrackFrames, ask.From, ask.To, ask.To - ask.From + 1));

  auto src = greySourceOf(s, ask.Src);
  if (!src) return src.error();
  const int w = src->w, h = src->h;
  const std::optional<Quad> shape = shapeOf(ask, w, h);
  if (!shape)
    return errs::Error(errs::Kind::invalid, "a track needs a region: x, y, w and h, or corners");
  const int64_t backFrames = ask.At - ask.From + 1;
  // A held frame takes one byte a pixel: at 640 by 360 that is 230400 bytes, so 3001 frames come
  // to about 659 MB.
  if (ask.From < ask.At && backFrames * w * h > mostHeldBytes)
    return errs::Error(
        errs::Kind::invalid,
        fmt::format("tracking back from at {} to from {} holds {} frames, more than {} MB of "
                    "them: choose at nearer to from",
                    ask.At, ask.From, backFrames, mostHeldBytes >> 20));

  const size_t need = needOf(ask.Mode);
  std::vector<engine::PathPoint> forward;
  std::optional<tracker> t;
  bool tooFlat = false;
  errs::Status read = greyFrames(stop, *src, ask.At, ask.To, ask.FPS, [&](std::string_view raw) {
    greyFrame f = greyFrame::fromBytes(w, h, raw);
    if (!t) {
      t = newTracker(std::move(f), ask.Mode, trackPoints, *shape);
      if (t->ref.size() < need) {
        tooFlat = true;
        return false;
      }
      forward.push_back(pointOf(*t, ask.At, w, h));
      return true;
    }
    // The frame number comes from the points so far: with at 10 and three points, this is frame
    // 13.
    const int64_t in = ask.At + int64_t(forward.size());
    if (in > ask.To) return false;
    if (!t->step(std::move(f))) {
      // Seed again inside where the model last put the region.
      t->confidence = 0;
      t->now = cornersIn(t->prev[0], mapped(t->h, t->shape), trackPoints);
      // The new points are carried back to the starting frame, so size and turn are still measured
      // against frame at.
      const Homography back = engine::Inverse3(t->h);
      t->ref.clear();
      for (const xy& p : t->now) t->ref.push_back(applyH(back, p));
    }
    forward.push_back(pointOf(*t, in, w, h));
    return true;
  });
  if (!read) return read.error();
  if (!t) return errs::Error(errs::Kind::notFound, fmt::format("{} has no frames there", ask.Src));
  // t is set in this case too, so the flag is what tells a flat region from a missing frame.
  if (tooFlat)
    return errs::Error(errs::Kind::invalid,
                       "the region has too little detail to hold on to: choose one with edges "
                       "and corners in it");
  if (ask.From >= ask.At) return forward;

  // Back from At to From: the frames come forwards, so hold them (as their
  // bytes, a quarter of the floats) and walk them backwards.
  std::vector<std::string> held;
  read = greyFrames(stop, *src, ask.From, ask.At, ask.FPS, [&](std::string_view raw) {
    if (int64_t(held.size()) >= backFrames) return false;
    held.emplace_back(raw);
    return true;
  });
  if (!read) return read.error();
  std::vector<engine::PathPoint> path;
  // The last held frame is at itself, which forward already holds, so it only seeds the tracker
  // and no point is added for it.
  if (held.size() > 1) {
    tracker b = newTracker(greyFrame::fromBytes(w, h, held.back()), ask.Mode, trackPoints, *shape);
    // The test comes before the decrement, so five held frames give j = 3, 2, 1, 0 and the
    // unsigned index stops at zero.
    for (size_t j = held.size() - 1; j-- > 0;) {
      b.step(greyFrame::fromBytes(w, h, held[j]));
      path.push_back(pointOf(b, ask.From + int64_t(j), w, h));
      held[j].clear();
      // clear keeps the string's capacity; this asks for the memory back as the walk goes on.
      held[j].shrink_to_fit();
    }
    // The points were made from the latest frame to the earliest, so they are turned round before
    // forward is added after them.
    std::reverse(path.begin(), path.end());
  }
  path.insert(path.end(), forward.begin(), forward.end());
  return path;
}

}  // namespace tulvo::oprun
