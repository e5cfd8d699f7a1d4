/*
 * Finds text burned into a timeline's clips and places it in the timeline frame. BurntInCut picks
 * the clips, scanClip pipes each one's frames from FFmpeg into a scan, and BoxInFrame maps the
 * boxes found onto the frame. A clip that fails at one of these steps is passed over, and the
 * others still count.
 */
#include "internal/server/picture/finish/burnt_in_cut.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "internal/engine/eval/speed.h"
#include "internal/engine/eval/transform.h"
#include "internal/osproc/run.h"
#include "internal/server/host/opcall.h"

namespace tulvo::finish {

namespace {

constexpr size_t maxEntries = 40;
constexpr std::chrono::seconds readTime{30};
// One byte a pixel, as FFmpeg is asked for format=gray.
constexpr size_t frameBytes = size_t(render::burntW) * render::burntH;

double thousandth(double v) { return std::round(v * 1000) / 1000; }

// A rate of zero or less would break the divisions by it, so 24 stands in.
double fpsOf(const engine::Timeline& t) { return t.fps > 0 ? t.fps : 24; }

bool onVideo(const engine::Timeline& t, const engine::Clip& c) {
  for (const engine::Track& k : t.tracks)
    if (k.id == c.track) return k.kind == "video" && !k.off;
  return false;
}

// The clip's small grey frames, fed to the scan as they come; false when
// FFmpeg failed or ran out of time.
bool scanClip(std::stop_token stop, const engine::Clip& c, const std::string& file, double fps,
              render::BurntInScan& scan) {
  // -ss and -t stand before -i, so they bound what is read from the media. At least 2 s are read:
  // a span of 10 frames at 25 fps is 0.4 s, yet 2 s are scanned, about 16 frames at 8 a second.
  osproc::Command cmd{.program = "ffmpeg",
                      .args = {"-nostdin", "-v", "error", "-ss", server::Secs(double(c.in) / fps),
                               "-t", server::Secs(std::max(2.0, double(engine::Span(c)) / fps)),
                               "-i", file, "-map", "0:v:0", "-vf",
                               fmt::format("fps=8,scale={}:{}:flags=area,format=gray",
                                           render::burntW, render::burntH),
                               "-f", "rawvideo", "-"}};
  std::string pending;
  // Blocks need not end where a frame ends: after one and a half frames, one goes to the scan and
  // the half waits in pending for the next block.
  auto onOut = [&](std::string_view block) {
    pending.append(block);
    size_t used = 0;
    for (; used + frameBytes <= pending.size(); used += frameBytes)
      scan.Add({reinterpret_cast<const uint8_t*>(pending.data()) + used, frameBytes});
    pending.erase(0, used);
  };
  return osproc::Stream(std::move(stop), readTime, cmd, onOut, nullptr).ok();
}

}  // namespace

std::optional<render::RecBox> BoxInFrame(const render::RecBox& b, const engine::Clip& c,
                                         const engine::Source& src, const engine::Timeline& t) {
  const engine::Transform tf = engine::TransformAt(c, double(c.len) * 0.5, fpsOf(t));
  const double W = double(t.w), H = double(t.h);
  const double aspect = src.w >= 1 && src.h >= 1 ? double(src.w) / double(src.h) : W / H;
  double fw = W, fh = H;
  // A source wider than the frame fills its width, a narrower one its height: 288 × 216 in 384 ×
  // 216 gives fw 288, so kw is 0.75 at scale 1.
  if (aspect > W / H)
    fh = W / aspect;
  else
    fw = aspect * H;
  const double kw = fw / W * tf.Scale, kh = fh / H * tf.Scale;
  // Scaling is about the frame's centre, then the move is added: at kw 0.5 an x of 0 lands on
  // 0.25, and 0.1 on 0.3.
  const double x0 = (b.x - 0.5) * kw + 0.5 + tf.X, x1 = (b.x + b.w - 0.5) * kw + 0.5 + tf.X;
  const double y0 = (b.y - 0.5) * kh + 0.5 + tf.Y, y1 = (b.y + b.h - 0.5) * kh + 0.5 + tf.Y;
  const double vx0 = std::max(x0, 0.0), vx1 = std::min(x1, 1.0);
  const double vy0 = std::max(y0, 0.0), vy1 = std::min(y1, 1.0);
  // Written as negations so that a NaN edge also gives none.
  if (!(vx1 > vx0) || !(vy1 > vy0)) return std::nullopt;
  if ((vx1 - vx0) * (vy1 - vy0) < 0.25 * ((x1 - x0) * (y1 - y0))) return std::nullopt;
  return render::RecBox{thousandth(vx0), thousandth(vy0), thousandth(vx1 - vx0),
                        thousandth(vy1 - vy0)};
}

std::vector<BurntEntry> BurntInCut(const server::Server& s, std::stop_token stop,
                                   engine::Engine& eng, const engine::Timeline& t, int64_t from,
                                   int64_t to) {
  std::vector<engine::Clip> clips(t.clips.begin(), t.clips.end());
  std::stable_sort(clips.begin(), clips.end(),
                   [](const engine::Clip& a, const engine::Clip& b) { return a.at < b.at; });
  const engine::Sources sources = eng.Src();
  const double fps = fpsOf(t);
  std::vector<BurntEntry> out;
  for (const engine::Clip& c : clips) {
    if (c.off || c.title || c.motion || c.adjustment || !onVideo(t, c)) continue;
    // Both ranges leave out their end: a clip at 100 with length 80 is not in 180..300.
    if (!(from < c.at + c.len && c.at < to)) continue;
    const engine::Source* src = sources.find(c.src);
    if (!src || src->still || src->media.empty()) continue;
    auto file = server::MediaFile(s, c.src, "plate");
    if (!file) continue;
    render::BurntInScan scan;
    // A failed scan is dropped whole, with the frames it had already taken in.
    if (!scanClip(stop, c, file->path, fps, scan)) continue;
    for (const render::RecBox& b : scan.Boxes()) {
      auto box = BoxInFrame(b, c, *src, t);
      if (!box) continue;
      out.push_back({c.id, c.at, c.at + c.len, *box});
      if (out.size() == maxEntries) return out;
    }
  }
  return out;
}

}  // namespace tulvo::finish
