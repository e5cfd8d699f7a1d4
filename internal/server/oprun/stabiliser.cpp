/*
 * Measures a camera's path through a run of grey frames and turns it into one correction for each
 * frame. stabilizeRead checks the range, reads the frames in order and keeps only the previous
 * pyramid; moveBetween tells the move between two neighbours, which is added to a running pose.
 * Once the reading ends, smoothedCorrections averages the poses around each frame and returns the
 * difference between that average and the frame's own pose. The smoothing looks ahead as well as
 * back, so it can start only when the poses are complete.
 */
#include "internal/server/oprun/stabiliser.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "internal/server/oprun/corners.h"
#include "internal/server/oprun/flow.h"
#include "internal/server/oprun/grey_frames.h"
#include "internal/server/oprun/motion_fit.h"
#include "internal/server/oprun/pyramid.h"
#include "internal/server/oprun/tracker.h"

namespace tulvo::oprun {

namespace {

constexpr int features = 200;
constexpr int cell = 16;
// In pixels of the grey frame: a corner followed there and back must land closer than this to
// where it began.
constexpr double backWithin = 1.0;
constexpr double fitWithin = 1.5;

// The camera's move from the frame of a to that of b, when it can be told.
std::optional<Homography> moveBetween(const Pyramid& a, const Pyramid& b) {
  // Points are measured from the middle of the frame, so the fitted shift is that of the middle.
  // Measured from a corner, a pure turn about the middle would also show up as a shift.
  const double cx = a[0].w / 2.0, cy = a[0].h / 2.0;
  std::vector<xy> from, to;
  for (const xy& p : corners(a[0], nullptr, features, cell)) {
    const Followed there = lkPoint(a, b, p, p);
    if (!there.found) continue;
    // Following the point back to the first frame weeds out corners that slid onto something else
    // on the way.
    const Followed back = lkPoint(b, a, there.at, p);
    if (!back.found || std::hypot(back.at.x - p.x, back.at.y - p.y) >= backWithin) continue;
    from.push_back({p.x - cx, p.y - cy});
    to.push_back({there.at.x - cx, there.at.y - cy});
  }
  const Consensus fit = ransac(from, to, 2, fitSimilarity, fitWithin);
  if (!fit.ok) return std::nullopt;
  return fit.h;
}

}  // namespace

std::vector<engine::PathPoint> smoothedCorrections(const std::vector<CameraPose>& poses,
                                                   int64_t from, double fps, double smooth, int w,
                                                   int h) {
  const int64_t n = int64_t(poses.size());
  // Half the smoothing time, in frames: 1 second at 25 fps gives 12.5.
  const double sigma = 0.5 * fps * smooth;
  std::vector<engine::PathPoint> out;
  out.reserve(poses.size());
  for (int64_t i = 0; i < n; ++i) {
    // Left at zero when there is no smoothing, which is the pose of the first frame.
    CameraPose target;
    if (smooth > 0 && sigma > 0) {
      // With a sigma of 12.5 the reach is 37 and the window runs 38 frames each way, where the
      // weight has fallen to about 0.01.
      const int64_t reach = int64_t(3 * sigma);
      double sum = 0;
      for (int64_t j = std::max<int64_t>(0, i - reach - 1); j <= std::min(i + reach + 1, n - 1);
           ++j) {
        const double wgt = std::exp(-double((j - i) * (j - i)) / (2 * sigma * sigma));
        sum += wgt;
        target.x += wgt * poses[size_t(j)].x;
        target.y += wgt * poses[size_t(j)].y;
        target.r += wgt * poses[size_t(j)].r;
        target.logScale += wgt * poses[size_t(j)].logScale;
      }
      // Dividing by the weights actually used keeps this a true mean where the window is cut off
      // at either end. The frame itself weighs 1, so sum is never zero.
      target.x /= sum;
      target.y /= sum;
      target.r /= sum;
      target.logScale /= sum;
    }
    const CameraPose& p = poses[size_t(i)];
    engine::PathPoint pt;
    pt.in = from + i;
    pt.x = (target.x - p.x) / w;
    pt.y = (target.y - p.y) / h;
    // Scales are averaged as logarithms, so their difference becomes a ratio again here.
    pt.s = std::exp(target.logScale - p.logScale);
    pt.rot = (target.r - p.r) * 180 / std::numbers::pi;
    pt.conf = 1;
    out.push_back(pt);
  }
  return out;
}

errs::Result<std::vector<engine::PathPoint>> stabilizeRead(const server::Server& s,
                                                           std::stop_token stop,
                                                           std::string_view sourceID, int64_t from,
                                                           int64_t to, double fps, double smooth) {
  if (from >= to) return errs::Error(errs::Kind::invalid, "to must be after from");
  // Written as a negation so that NaN is refused too.
  if (!(fps > 0))
    return errs::Error(errs::Kind::invalid, "stabilising needs the source's frame rate");
  if (to - from + 1 > mostTrackFrames)
    return errs::Error(errs::Kind::invalid,
                       fmt::format("stabilising reads at most {} frames: from {} to {} is {}",
                                   mostTrackFrames, from, to, to - from + 1));
  auto src = greySourceOf(s, sourceID);
  if (!src) return src.error();
  const int w = src->w, h = src->h;

  std::vector<CameraPose> poses;
  Pyramid prev;
  errs::Status read = greyFrames(stop, *src, from, to, fps, [&](std::string_view raw) {
    // Both ends count, so reading stops once to - from + 1 poses are held.
    if (int64_t(poses.size()) > to - from) return false;
    Pyramid next = pyramid(greyFrame::fromBytes(w, h, raw));
    if (poses.empty()) {
      poses.emplace_back();
    } else {
      CameraPose pose = poses.back();
      // When the move can't be told, the last pose is repeated: the camera counts as still for
      // that frame.
      if (auto move = moveBetween(prev, next)) {
        const Homography& m = *move;
        pose.x += m[2];
        pose.y += m[5];
        // A similarity holds scale times cosine in m[0] and scale times sine in m[3], so their
        // angle is the turn and their length the scale: 0 and 2 mean a quarter turn at double
        // size.
        pose.r += std::atan2(m[3], m[0]);
        pose.logScale += std::log(std::hypot(m[0], m[3]));
      }
      poses.push_back(pose);
    }
    // Done even when no move was found, so the next frame is still compared with its direct
    // neighbour.
    prev = std::move(next);
    return true;
  });
  if (!read) return read.error();
  const std::string id = src->source->id;
  if (poses.empty()) return errs::Error(errs::Kind::notFound, id + " has no frames there");
  if (poses.size() == 1)
    return errs::Error(errs::Kind::invalid, id + " has too few frames there to stabilise");
  return smoothedCorrections(poses, from, fps, smooth, w, h);
}

}  // namespace tulvo::oprun
