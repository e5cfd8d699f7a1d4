/*
 * Turns a range of a source's media into a smoothed track of where its subject is. FFmpeg decodes
 * the range into one buffer of small RGB frames at a fixed sample rate, all held in memory
 * together. Each frame becomes a mask of zeros and ones, set by HueMatch when a colour is given
 * and otherwise by comparing grey values with a neighbouring frame. Each mask is reduced to one
 * point stamped with its source frame, and the points are smoothed together last.
 */
#include "internal/server/picture/finish/subject_read.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "internal/osproc/run.h"
#include "internal/render/hue.h"
#include "internal/server/host/opcall.h"
#include "internal/text/colours.h"

namespace tulvo::finish {

namespace {

using render::subjH;
using render::subjW;

constexpr std::chrono::seconds readTime{300};
constexpr size_t area = size_t(subjW) * subjH;
constexpr size_t frameBytes = area * 3;
constexpr int samplesPerSecond = 8;

}  // namespace

bool HueMatch(uint8_t r, uint8_t g, uint8_t b, float hue) {
  // Or-ing joins the bits, so the result is at least the brightest channel and can exceed it: 48
  // and 3 give 51 and pass.
  if ((r | g | b) <= 50) return false;
  const render::HueSat hs = render::HueOf(r / 255.0f, g / 255.0f, b / 255.0f);
  // Written as a negation, the test turns away a NaN too.
  if (!(hs.sat > 0.35f)) return false;
  const float d = std::abs(hs.hue - hue);
  // Hue runs from 0 to 1 and wraps, so the shorter way round counts: 0.95 against 0 is 0.05 apart,
  // not 0.95.
  return std::min(d, 1 - d) < 0.08f;
}

errs::Result<std::vector<render::SubjPoint>> SubjectRead(const server::Server& s,
                                                         std::string_view sourceID, int64_t from,
                                                         int64_t to, std::string_view colour,
                                                         double fps) {
  auto file = server::MediaFile(s, sourceID, "plate");
  if (!file) return file.error();

  // The seek and the length both stand before -i, so they apply to the input and sample 0 falls at
  // from.
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-ss",
                                   server::Secs(double(from) / fps)};
  if (from < to) {
    args.push_back("-t");
    args.push_back(server::Secs(double(to - from) / fps));
  }
  args.insert(args.end(), {"-i", file->path, "-map", "0:v:0", "-vf",
                           fmt::format("fps={},scale={}:{}:flags=area,format=rgb24",
                                       samplesPerSecond, subjW, subjH),
                           "-f", "rawvideo", "-"});
  // A time limit of its own: the caller's request may end long before.
  osproc::Ran ran = osproc::Output({}, readTime, "ffmpeg", std::move(args));
  if (!ran.status)
    return errs::Error(
        fmt::format("{} could not be read: {}", sourceID, ran.status.error().message()));
  // The division drops a trailing part of a frame. A start past the end of the media can succeed
  // with no output, which the zero check catches.
  const size_t n = ran.output.size() / frameBytes;
  if (n == 0) return errs::Error(fmt::format("{} has no frames there", sourceID));

  auto rgb = [&](size_t i) {
    return reinterpret_cast<const uint8_t*>(ran.output.data()) + i * frameBytes;
  };
  std::vector<std::vector<uint8_t>> grey;
  const bool byColour = !colour.empty();
  float want = 0;
  if (byColour) {
    const auto c = text::RGBOf(colour, {255, 255, 255, 255});
    want = render::HueOf(c[0], c[1], c[2]).hue;
  } else {
    grey.assign(n, std::vector<uint8_t>(area));
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = rgb(i);
      // The weights add up to 256, so the shift by 8 divides by their sum and white stays 255.
      for (size_t k = 0; k < area; ++k)
        grey[i][k] = uint8_t((54 * p[3 * k] + 183 * p[3 * k + 1] + 19 * p[3 * k + 2]) >> 8);
    }
  }

  std::vector<render::SubjPoint> points;
  points.reserve(n);
  std::vector<float> mask(area);
  for (size_t i = 0; i < n; ++i) {
    std::fill(mask.begin(), mask.end(), 0.0f);
    render::SubjPoint p;
    if (byColour) {
      const uint8_t* px = rgb(i);
      for (size_t k = 0; k < area; ++k)
        if (HueMatch(px[3 * k], px[3 * k + 1], px[3 * k + 2], want)) mask[k] = 1;
      p = render::SubjAll(mask);
    } else {
      // The first frame has none before it and is compared with the second; a lone frame is
      // compared with itself, which marks nothing.
      const size_t other = i > 0 ? i - 1 : (n > 1 ? 1 : 0);
      const std::vector<uint8_t>&a = grey[i], &b = grey[other];
      const render::Shift sh = render::SubjShift(a, b);
      for (int y = 0; y < subjH; ++y) {
        // The shift says where a pixel of this frame lies in the other one. Pixels that fall
        // outside have no counterpart and stay unmarked.
        const int oy = y + sh.dy;
        if (oy < 0 || oy >= subjH) continue;
        for (int x = 0; x < subjW; ++x) {
          const int ox = x + sh.dx;
          if (ox < 0 || ox >= subjW) continue;
          if (std::abs(int(a[size_t(y) * subjW + x]) - int(b[size_t(oy) * subjW + ox])) > 22)
            mask[size_t(y) * subjW + x] = 1;
        }
      }
      p = render::SubjBlob(mask);
      // The whole picture moved: no subject stands out.
      if (p.W > 0.7 && p.H > 0.7) p.Seen = 0;
    }
    // 0.125 is one over samplesPerSecond and must change with it. Working from the index keeps
    // rounding from adding up: at 25 fps samples 1 and 2 land 3 and 6 frames after from.
    p.In = from + int64_t(std::round(double(i) * 0.125 * fps));
    points.push_back(p);
  }
  return std::move(render::SubjSmooth(points));
}

}  // namespace tulvo::finish
