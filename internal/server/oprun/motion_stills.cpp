/*
 * Makes JPEG stills of chosen frames of a motion clip. The operation settles the frame list first,
 * then takes each frame by one of two routes: composed with the timeline for "cut", or drawn
 * alone, scaled and laid over a plain background. Scaling leaves premultiplied pixels, and the
 * blending after it relies on that. One time limit covers all the frames, and the first failure
 * ends the call without images.
 */
#include "internal/server/oprun/motion_stills.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include <fmt/format.h>

#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/motiondraw/motion_spec.h"
#include "internal/server/oprun/motion_probe.h"
#include "internal/server/projects/record_frames.h"
#include "internal/text/jpeg.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

using nlohmann::json;

namespace {

constexpr int kSquare = 16;  // the checkerboard's squares, and a still's least side
constexpr int kQuality = 85;
constexpr int64_t kCutWidth = 1920;

// A number taken toward zero, held within the range of whole frames.
int64_t truncated(double v) {
  // Just below the largest int64_t, about 9.22e18, since casting a double outside that range is
  // undefined.
  constexpr double big = 9.0e18;
  return int64_t(std::clamp(v, -big, big));
}

}  // namespace

std::vector<int64_t> motionAt(const server::OpCall& c, int64_t frames, int n) {
  std::vector<int64_t> at;
  if (auto a = c.Args.find("at"); a != c.Args.end() && a->second.is_array())
    for (const json& v : a->second)
      if (v.is_number()) at.push_back(truncated(v.get<double>()));
  // Tested before the range filter: numbers that all lie outside the clip give an empty list, not
  // the spread. For 100 frames and n 6 the step is 19.8, giving 0, 20, 40, 59, 79 and 99. The
  // divisor is at least 1, so n 1 gives frame 0.
  if (at.empty())
    for (int i = 0; i < n; i++)
      at.push_back(textfmt::Round(double(i) * double(frames - 1) / double(std::max(n - 1, 1))));
  std::erase_if(at, [&](int64_t f) { return f < 0 || f >= frames; });
  return at;
}

void scaleNearestBox(motiondraw::RGBA8& dst, const motiondraw::RGBA8& src) {
  const double fx = double(src.W) / dst.W, fy = double(src.H) / dst.H;
  // The source range of one target pixel along one axis and the stride through it. At a factor of
  // 10, pixel 2 covers 20 to 30 and reads 20, 23, 26 and 29. Boxes under 6 wide are read in full.
  // When enlarging, lo + 1 keeps at least one sample, so the later division by n holds.
  auto span = [](int at, double f, int limit) {
    const int lo = std::min(int(at * f), limit - 1);
    const int hi = std::min(std::max(lo + 1, int((at + 1) * f)), limit);
    const int step = (hi - lo) / 3;
    return std::tuple{lo, hi, step < 2 ? 1 : step};
  };
  for (int y = 0; y < dst.H; y++) {
    const auto [y0, y1, sy] = span(y, fy, src.H);
    for (int x = 0; x < dst.W; x++) {
      const auto [x0, x1, sx] = span(x, fx, src.W);
      uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
      for (int yy = y0; yy < y1; yy += sy)
        for (int xx = x0; xx < x1; xx += sx) {
          const uint8_t* p = &src.P[(std::size_t(yy) * src.W + xx) * 4];
          // Weighted by alpha before averaging, so the colour of clear pixels does not bleed into
          // the result.
          for (int k = 0; k < 3; k++) sum[k] += premul16(p[k], p[3]);
          // Multiplying by 0x101 widens 0..255 to exactly 0..65535, the scale of the premultiplied
          // colours.
          sum[3] += uint32_t(p[3]) * 0x101u;
          n++;
        }
      uint8_t* d = &dst.P[(std::size_t(y) * dst.W + x) * 4];
      for (int k = 0; k < 4; k++) d[k] = uint8_t((sum[k] / n) >> 8);
    }
  }
}

motiondraw::RGBA8 motionStill(const motiondraw::RGBA8& frame, double scale,
                              const std::string& over) {
  // Each side is truncated and raised to 16 on its own, so a 400 by 100 frame at 0.1 becomes 40 by
  // 16.
  const int w = std::max(int(frame.W * scale), kSquare),
            h = std::max(int(frame.H * scale), kSquare);
  motiondraw::RGBA8 out{.W = w, .H = h, .P = std::vector<uint8_t>(std::size_t(w) * h * 4)};
  scaleNearestBox(out, frame);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* d = &out.P[(std::size_t(y) * w + x) * 4];
      const uint8_t grey = over == "black"                            ? 0
                           : over == "white"                          ? 255
                           : ((x / kSquare) % 2 != (y / kSquare) % 2) ? 153
                                                                      : 102;
      // Source over an opaque background, from premultiplied pixels.
      const uint32_t a = (0xffffu - uint32_t(d[3]) * 0x101u) * 0x101u;
      for (int k = 0; k < 3; k++)
        d[k] = uint8_t((uint32_t(grey) * a / 0xffffu + uint32_t(d[k]) * 0x101u) >> 8);
      d[3] = 255;
    }
  return out;
}

errs::Result<server::OpOut> runMotionFrames(server::OpCall& c) {
  auto found = motionClipSpec(c, "");
  if (!found) return found.error();
  const auto& [view, clip, spec] = *found;
  const std::vector<int64_t> at = motionAt(c, clip.len, 6);
  if (at.empty())
    return errs::Error(errs::Kind::invalid,
                       fmt::format("at is frames from the clip's start, 0 to {}", clip.len - 1));
  const double scale = c.Num("scale", 0.5);
  const std::string over = c.Str("over");
  // The drawing runs to its own limit, whether or not the caller still waits.
  Deadline limit(motionLookLimit);
  const double total = double(at.size());
  if (c.Ctx.Progress) c.Ctx.Progress(0, total, "Drawing " + clip.motion->name);

  server::OpOut out;
  for (int64_t f : at) {
    if (over == "cut") {
      // The scale applies to the timeline's width here, not the motion's: 0.25 of 1920 gives 480.
      const int64_t width = std::min(int64_t(double(view.timeline->w) * scale), kCutWidth);
      auto jpeg = projects::RecordJPEG(c.Srv, c.Srv.Engine(), view.timeline, f + clip.at, width,
                                       std::nullopt, limit.token());
      if (!jpeg) return jpeg.error();
      out.Images.push_back(std::move(*jpeg));
      continue;
    }
    auto file = motiondraw::MotionFrameFile(c.Srv, limit.token(), spec, f);
    if (!file) return file.error();
    auto frame = motiondraw::ReadPNG(*file);
    if (!frame) return frame.error();
    const motiondraw::RGBA8 still = motionStill(*frame, scale, over);
    auto jpeg = text::RGBA8JPEG(still.P.data(), still.W, still.H, kQuality);
    if (!jpeg) return jpeg.error();
    out.Images.push_back(std::move(*jpeg));
    if (c.Ctx.Progress) c.Ctx.Progress(double(out.Images.size()), total, "");
  }
  // at is the filtered list, in step with the images by index, duplicates included. size is that
  // of the drawing, before scale.
  out.Result = {{"clip", clip.id}, {"at", at}, {"size", {spec.Pw(), spec.Ph()}}};
  out.Note = fmt::format("Frames {} from the clip's start, in order", textfmt::NumberList(at));
  return out;
}

}  // namespace tulvo::oprun
