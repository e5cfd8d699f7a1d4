/*
 * Works out where a clip's picture goes in a new frame shape, and the keys that keep it on a
 * moving subject. ReframeClip leaves turned pictures and those that did not fill the old frame
 * alone; others get a new scale and a place around a centre, which subjectCentre takes from
 * subject points or else from the edges of one small frame. With following on, followKeys reads
 * the points and FollowPath turns them into keys. Scale 1 is the picture fitted whole into the
 * frame, and places are shares of the frame's width and height from its middle.
 */
#include "internal/server/oprun/reframe_fit.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "internal/engine/eval/speed.h"
#include "internal/logtail/log.h"
#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"
#include "internal/server/host/opcall.h"
#include "internal/server/picture/finish/subject_read.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace {

// Sources of any shape are squeezed to this size. detailOf answers in shares of the picture, so
// the squeeze does not move the centre.
constexpr int detailW = 160, detailH = 90;
constexpr std::chrono::seconds detailTime{120};
// Below this much edge energy a frame is too flat to say where its detail is.
constexpr double flatEnergy = 57600;
// A subject that moves less than this each way keeps one place.
constexpr double stillSpread = 0.012;
// How densely subject points come; FollowPath turns seconds into a number of points with it, so it
// must match the reads.
constexpr double pointsPerSecond = 8;

double round4(double v) { return double(textfmt::Round(v * 1e4)) / 1e4; }

// With a pin, a rotation or a crop, scale and position alone no longer tell where the picture's
// edges are, so the fill test would mislead.
bool turned(const engine::Layer& l) {
  return l.pin.has_value() || l.rot != 0 || l.rot_x != 0 || l.rot_y != 0 ||
         l.crop_l + l.crop_r + l.crop_t + l.crop_b > 0;
}

void multiplyKeys(engine::Clip& clip, const char* name, double by) {
  auto it = clip.anim.find(name);
  if (it == clip.anim.end()) return;
  for (engine::Key& k : it->second) k.v *= by;
}

bool hasKeys(const engine::Clip& clip, const char* name) {
  auto it = clip.anim.find(name);
  return it != clip.anim.end() && !it->second.empty();
}

// Half the picture's overhang each way: how far its centre may move
// before an edge comes into the frame.
struct Overhang {
  double hx = 0;
  double hy = 0;
  double pw1 = 0;
  double ph1 = 0;
  // The picture moves against the point it centres: in a picture 3.1605 frames wide, a point 0.1
  // right of centre gives -0.316. A point at the edge, 0.5, would give -1.58 and is held at
  // -1.0802, where the picture's edge meets the frame's.
  double place(double c, double size, double limit) const {
    return std::clamp(-c * size, -limit, limit);
  }
};

Overhang overhangOf(double pw1, double ph1) {
  return {std::max(0.0, (pw1 - 1) / 2), std::max(0.0, (ph1 - 1) / 2), pw1, ph1};
}

}  // namespace

void ReframeClip(const server::Server& s, engine::Clip& clip, const engine::Source& src,
                 const FitAsk& ask, Reframed& row) {
  engine::Layer layer = clip.layer ? *clip.layer : engine::Layer{.opacity = 1, .scale = 1};
  const double a = double(src.w) / double(src.h);
  // The share of the frame the picture covers at scale 1. A 16:9 source in a 9:16 frame covers the
  // full width and 0.3164 of the height, so filling it takes a scale of 3.1605.
  const double fw0 = std::min(1.0, a / ask.oldAspect), fh0 = std::min(1.0, ask.oldAspect / a);
  const double fw1 = std::min(1.0, a / ask.newAspect), fh1 = std::min(1.0, ask.newAspect / a);
  const double s0 = layer.scale;
  const double pw0 = s0 * fw0, ph0 = s0 * fh0;
  const double x0 = layer.x, y0 = layer.y;
  // The small margins forgive rounded scales and places. A picture in picture at scale 0.3 fails
  // the test and is kept as placed.
  const bool filled = pw0 >= 0.995 && ph0 >= 0.995 && std::abs(x0) <= (pw0 - 1) / 2 + 0.002 &&
                      std::abs(y0) <= (ph0 - 1) / 2 + 0.002;
  if (turned(layer) || !filled) {
    row.what = "kept";
    return;
  }

  const bool fit = ask.mode == "fit";
  // Zoom beyond what filling needed carries over: 1.2 in a 16:9 frame becomes 1.2 x 3.1605 =
  // 3.7926 in 9:16. The floor of 1 makes up for the margin allowed above.
  const double zoom = std::max(1.0, s0 / std::max(1 / fw0, 1 / fh0));
  const double s1 = fit ? 1 : zoom * std::max(1 / fw1, 1 / fh1);

  // The point of the picture at the old frame's middle, the reverse of place(): x 0.1 at width 1.2
  // gives -0.0833. It stands when no subject is found.
  PicturePoint centre{-x0 / pw0, -y0 / ph0};
  row.by = "keep";
  if (ask.centre == "subject" && !fit) {
    if (auto found = subjectCentre(s, clip, src, ask.rate, ask.stop)) {
      row.by = "subject";
      centre = *found;
    }
  } else if (ask.centre == "middle") {
    row.by = "middle";
    centre = {};
  }

  const Overhang o = overhangOf(s1 * fw1, s1 * fh1);
  const double x1 = o.place(centre.cx, o.pw1, o.hx), y1 = o.place(centre.cy, o.ph1, o.hy);

  // Keys the clip already has were set for the old picture size, so they grow by the same ratio as
  // the picture; otherwise they would undo the new scale.
  multiplyKeys(clip, "scale", s1 / s0);
  multiplyKeys(clip, "x", o.pw1 / pw0);
  multiplyKeys(clip, "y", o.ph1 / ph0);

  layer.scale = round4(s1);
  layer.x = round4(x1);
  layer.y = round4(y1);
  row.what = fit ? "fitted" : "filled";
  row.scale = layer.scale;
  row.pos_x = layer.x;
  row.pos_y = layer.y;
  // A clip with x or y keys of its own keeps that movement. The fixed place is stored first and
  // remains if following yields no keys.
  const bool follow =
      !fit && row.by == "subject" && ask.window > 0 && !hasKeys(clip, "x") && !hasKeys(clip, "y");
  clip.layer = std::move(layer);
  if (!follow) return;
  auto [xs, ys] = followKeys(s, clip, src, ask.rate, ask.window, o.pw1, o.ph1);
  if (xs.empty()) return;
  row.keys = int64_t(xs.size());
  row.by = "subject, followed";
  clip.anim["x"] = std::move(xs);
  clip.anim["y"] = std::move(ys);
}

std::optional<PicturePoint> subjectCentre(const server::Server& s, const engine::Clip& clip,
                                          const engine::Source& src, double rate,
                                          std::stop_token stop) {
  if (src.still) return detailCentre(s, src.id, 0, rate, stop);
  int64_t span = engine::Span(clip);
  if (span <= 0) span = clip.len;
  // At most ten seconds are read, 240 frames at 24 a second. Points count by how strongly the
  // subject was seen, and unseen ones not at all.
  const int64_t n = std::min(int64_t(10 * rate), span);
  auto points = finish::SubjectRead(s, src.id, clip.in, clip.in + n, "", rate);
  if (points) {
    double weight = 0, x = 0, y = 0;
    for (const render::SubjPoint& p : *points) {
      if (p.Seen <= 0) continue;
      weight += p.Seen;
      x += p.X * p.Seen;
      y += p.Y * p.Seen;
    }
    if (weight > 0) return PicturePoint{x / weight, y / weight};
  }
  // The middle of the stretch just read: from frame 100 with 240 frames, frame 220.
  return detailCentre(s, src.id, (2 * clip.in + n) / 2, rate, stop);
}

std::optional<PicturePoint> detailCentre(const server::Server& s, std::string_view sourceID,
                                         int64_t frame, double rate, std::stop_token stop) {
  auto file = server::MediaFile(s, sourceID, "plate");
  if (!file) return std::nullopt;
  osproc::Ran ran = osproc::Output(
      std::move(stop), detailTime, "ffmpeg",
      {"-nostdin", "-v", "error", "-ss", server::Secs(double(frame) / rate), "-i",
       project::FileArg(file->path), "-frames:v", "1", "-vf",
       fmt::format("scale={}:{}:flags=area,format=gray", detailW, detailH), "-f", "rawvideo", "-"});
  if (!ran.status) {
    if (osproc::GaveUp(ran.status))
      logtail::Logf("reframe: where {}'s detail sits: {}", sourceID, ran.status.error().message());
    return std::nullopt;
  }
  return detailOf(ran.output);
}

std::optional<PicturePoint> detailOf(std::string_view grey) {
  if (grey.size() < size_t(detailW) * detailH) return std::nullopt;
  auto at = [&](int x, int y) {
    // char may be signed, and a white pixel of 255 would then read as -1 and distort the
    // differences.
    return double(static_cast<unsigned char>(grey[size_t(y) * detailW + x]));
  };
  double energy = 0, sx = 0, sy = 0;
  // The outermost pixels are skipped because each difference needs a neighbour on both sides.
  for (int y = 1; y < detailH - 1; ++y)
    for (int x = 1; x < detailW - 1; ++x) {
      const double gx = at(x + 1, y) - at(x - 1, y), gy = at(x, y + 1) - at(x, y - 1);
      const double e = gx * gx + gy * gy;
      energy += e;
      // Column 0 counts as -0.5 and column 159 as 0.5; an edge between columns 119 and 120 lands
      // at 0.2516.
      sx += e * (double(x) / (detailW - 1) - 0.5);
      sy += e * (double(y) / (detailH - 1) - 0.5);
    }
  if (energy < flatEnergy) return std::nullopt;
  return PicturePoint{sx / energy, sy / energy};
}

KeyPair followKeys(const server::Server& s, const engine::Clip& clip, const engine::Source& src,
                   double rate, double window, double pw1, double ph1) {
  const double speed = clip.speed == 0 ? 1 : clip.speed;
  // Keys are placed at the source frame less clip.in, which matches the clip's own frames only
  // when it plays straight at speed 1. A stored speed of 0 counts as 1.
  if (src.still || clip.freeze || hasKeys(clip, "speed") || std::abs(speed - 1) > 1e-6 ||
      clip.len <= 1)
    return {};
  const int64_t n = std::min(int64_t(120 * rate), clip.len);
  auto points = finish::SubjectRead(s, src.id, clip.in, clip.in + n, "", rate);
  if (!points || points->size() < 2) return {};
  if (std::none_of(points->begin(), points->end(),
                   [](const render::SubjPoint& p) { return p.Seen > 0; }))
    return {};
  return FollowPath(*points, clip.in, clip.len, window, pw1, ph1);
}

KeyPair FollowPath(const std::vector<render::SubjPoint>& points, int64_t clipIn, int64_t clipLen,
                   double window, double pw1, double ph1) {
  if (points.empty()) return {};
  const Overhang o = overhangOf(pw1, ph1);
  const size_t count = points.size();
  // Half a window in points: 4 for 1 second, and 2 for 0.4 seconds (1.6 rounded). It is also the
  // loop's step below, so it must be at least 1 or the loop would not advance.
  const size_t half = size_t(std::max<int64_t>(1, textfmt::Round(pointsPerSecond * window * 0.5)));
  auto smoothed = [&](size_t i) {
    // The window shrinks at both ends: with half 4, the first place averages points 0 to 4 only.
    const size_t from = i >= half ? i - half : 0, to = std::min(i + half, count - 1);
    double mx = 0, my = 0;
    for (size_t k = from; k <= to; ++k) {
      mx += points[k].X;
      my += points[k].Y;
    }
    const double n = double(to - from + 1);
    return std::pair{o.place(mx / n, o.pw1, o.hx), o.place(my / n, o.ph1, o.hy)};
  };

  KeyPair keys;
  double loX = 0, hiX = 0, loY = 0, hiY = 0;
  auto add = [&](int64_t f, size_t i) {
    // Keys need distinct frames. Several points before the clip's start all land on 0, and the
    // loop's last key may already sit on the last frame.
    if (!keys.first.empty() && keys.first.back().f == f) return;
    const auto [x, y] = smoothed(i);
    if (keys.first.empty()) {
      loX = hiX = x;
      loY = hiY = y;
    }
    loX = std::min(loX, x), hiX = std::max(hiX, x);
    loY = std::min(loY, y), hiY = std::max(hiY, y);
    keys.first.push_back({.f = f, .v = round4(x)});
    keys.second.push_back({.f = f, .v = round4(y)});
  };
  for (size_t i = 0; i < count; i += half) {
    // A point at source frame 97 for a clip starting at 100 gives -3, which becomes frame 0.
    const int64_t f = points[i].In - clipIn;
    if (f < clipLen) add(std::max<int64_t>(f, 0), i);
  }
  add(clipLen - 1, count - 1);
  // Measured on the clamped places, so a subject moving only where the picture has no room to
  // follow also gives no keys.
  if (hiX - loX < stillSpread && hiY - loY < stillSpread) return {};
  return keys;
}

}  // namespace tulvo::oprun
