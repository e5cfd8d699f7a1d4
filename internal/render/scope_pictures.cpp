/*
 * Turns scope counts into level statistics and PNG pictures. The picture functions check their
 * counts where they come as spans, start from a blank RGBA canvas, paint the data, lay any guide
 * lines over it and hand the canvas to encodePNG. Painting order matters, since a later mark
 * replaces or brightens what lies beneath it.
 */
#include "internal/render/scope_pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/text/png.h"

namespace tulvo::render {
namespace {

// The brightness of a waveform count: the scale follows how many pixels of
// a 1920 × 1080 frame feed each of the w columns.
uint8_t levelOf(uint32_t c, int w) {
  // For w = 512 a column is fed by 4050 pixels, and a count of a twelfth of that, about 338, is
  // already full brightness. The square root lifts faint counts: a single one still gives 13. The
  // division is between integers, so w must be above 0, which the callers check first.
  const double k = 12.0 / double(2073600 / w);
  return uint8_t(std::min(255.0, std::sqrt(double(c) * k) * 255));
}

ScopePic blank(int w, int h, uint8_t alpha) {
  ScopePic p{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
  // Alpha 0 skips this loop and leaves the canvas transparent, so only what is painted later
  // shows.
  if (alpha)
    for (size_t i = 3; i < p.P.size(); i += 4) p.P[i] = alpha;
  return p;
}

void set(ScopePic& p, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  // Points outside are dropped, so callers may draw marks that overhang the edge.
  if (x < 0 || y < 0 || x >= p.W || y >= p.H) return;
  uint8_t* px = &p.P[(size_t(y) * p.W + x) * 4];
  px[0] = r;
  px[1] = g;
  px[2] = b;
  px[3] = 255;
}

bool holds(int w, int h, std::span<const uint32_t> r, std::span<const uint32_t> g,
           std::span<const uint32_t> b) {
  // Needs w above 0, as a negative one would turn into a huge size_t.
  const size_t n = size_t(w) * size_t(std::max(h, 0));
  return r.size() >= n && g.size() >= n && b.size() >= n;
}

}  // namespace

ChannelStats StatsOf(std::span<const uint32_t> hist, uint64_t n, double sum, double least,
                     double greatest) {
  ChannelStats s;
  const size_t bins = hist.size();
  // Leaves all fields at 0, and keeps bins - 1 and n from being zero divisors below.
  if (bins < 2 || n == 0) return s;
  // The two scans add up bins from either end until they hold 1 % of the pixels: 10 of 1000.
  const uint64_t q = n / 100;
  uint64_t run = 0;
  for (size_t i = 0; i < bins; i++)
    if ((run += hist[i]) >= q) {
      s.lo = double(i) / double(bins - 1);
      break;
    }
  run = 0;
  for (size_t j = bins; j-- > 0;)
    if ((run += hist[j]) >= q) {
      s.hi = double(j) / double(bins - 1);
      break;
    }
  s.mean = sum / double(n);
  s.min = least;
  s.max = greatest;
  // Both ends include bin e, so 1024 bins give 17 at each end, 0..16 and 1007..1023; under 64 bins
  // it is one bin each.
  const size_t e = bins / 64;
  uint64_t low = 0, high = 0;
  for (size_t i = 0; i <= e && i < bins; i++) low += hist[i];
  for (size_t i = bins - 1 - std::min(e, bins - 1); i < bins; i++) high += hist[i];
  s.crushed = double(low) / double(n);
  s.clipped = double(high) / double(n);
  return s;
}

void gridLines(ScopePic& pic, int h) {
  for (double level : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const int y = int((1 - level) * (h - 1));
    if (y < 0 || y >= pic.H) continue;
    for (int x = 0; x < pic.W; x++) {
      uint8_t* px = &pic.P[(size_t(y) * pic.W + x) * 4];
      // Raises dark pixels to 60 but leaves brighter trace pixels as they are, so the lines never
      // hide the signal.
      for (int c = 0; c < 3; c++) px[c] = std::max<uint8_t>(px[c], 60);
      px[3] = 255;
    }
  }
}

errs::Result<std::string> encodePNG(const ScopePic& pic) {
  return text::RGBA8PNG(pic.P.data(), pic.W, pic.H);
}

errs::Result<std::string> WaveImage(int w, int h, std::span<const uint32_t> r,
                                    std::span<const uint32_t> g, std::span<const uint32_t> b) {
  if (w <= 0) return errs::Error(errs::Kind::invalid, "a waveform needs a width");
  if (!holds(w, h, r, g, b)) return errs::Error(errs::Kind::invalid, "too few waveform counts");
  ScopePic p = blank(w, h, 255);
  for (size_t i = 0; i < size_t(w) * h; i++) {
    p.P[i * 4] = levelOf(r[i], w);
    p.P[i * 4 + 1] = levelOf(g[i], w);
    p.P[i * 4 + 2] = levelOf(b[i], w);
  }
  gridLines(p, h);
  return encodePNG(p);
}

errs::Result<std::string> ParadeImage(int w, int h, std::span<const uint32_t> r,
                                      std::span<const uint32_t> g, std::span<const uint32_t> b) {
  if (w <= 0) return errs::Error(errs::Kind::invalid, "a parade needs a width");
  if (!holds(w, h, r, g, b)) return errs::Error(errs::Kind::invalid, "too few parade counts");
  ScopePic p = blank(w, h, 0);
  const std::span<const uint32_t> channels[3] = {r, g, b};
  for (int c = 0; c < 3; c++)
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint8_t v = levelOf(channels[c][size_t(x) + size_t(w) * y], w);
        // Three counted columns share one picture column, so writing a zero could erase a
        // neighbour's trace, and would make the transparent background opaque.
        if (v == 0) continue;
        set(p, x / 3 + (w * c) / 3, y, c == 0 ? v : 0, c == 1 ? v : 0, c == 2 ? v : 0);
      }
  gridLines(p, h);
  return encodePNG(p);
}

// No chroma lands at (128, 128); cr is subtracted because rows grow downwards. A cr of 0.5 gives
// row 1.
VecPoint VecPointOf(double cb, double cr) { return {int(cb * 254 + 128), int(128 - cr * 254)}; }

errs::Result<std::string> VecImage(std::span<const uint32_t> v) {
  if (v.size() < 256 * 256) return errs::Error(errs::Kind::invalid, "too few vectorscope counts");
  ScopePic p = blank(256, 256, 255);
  for (size_t i = 0; i < 256 * 256; i++) {
    // A count of 203 or more is full white.
    const auto grey = uint8_t(std::min(255.0, std::sqrt(double(v[i]) / 202.5) * 255));
    set(p, int(i % 256), int(i / 256), grey, grey, grey);
  }
  // On a radius of 127 a step of 0.005 radians moves about 0.64 pixels, which leaves no gaps.
  for (double a = 0; a < 2 * std::numbers::pi; a += 0.005)
    set(p, int(std::cos(a) * 127) + 128, int(std::sin(a) * 127) + 128, 70, 70, 70);
  for (int i = 0; i < 256; i++) {
    set(p, i, 128, 50, 50, 50);
    set(p, 128, i, 50, 50, 50);
  }
  const double targets[6][3] = {{0.75, 0, 0},    {0, 0.75, 0},    {0, 0, 0.75},
                                {0, 0.75, 0.75}, {0.75, 0, 0.75}, {0.75, 0.75, 0}};
  for (const auto& t : targets) {
    const double y = 0.2126 * t[0] + 0.7152 * t[1] + 0.0722 * t[2];
    // The divisors are 2 · (1 - 0.0722) and 2 · (1 - 0.2126), which bring Cb and Cr to -0.5..0.5.
    const VecPoint at = VecPointOf((t[2] - y) / 1.8556, (t[0] - y) / 1.5748);
    const auto r = uint8_t(t[0] / 0.75 * 255), g = uint8_t(t[1] / 0.75 * 255),
               b = uint8_t(t[2] / 0.75 * 255);
    for (int d = -3; d <= 3; d++) {
      set(p, at.x + d, at.y - 3, r, g, b);
      set(p, at.x + d, at.y + 3, r, g, b);
      set(p, at.x - 3, at.y + d, r, g, b);
      set(p, at.x + 3, at.y + d, r, g, b);
    }
  }
  return encodePNG(p);
}

errs::Result<std::string> HistImage(const std::map<std::string, std::vector<double>>& h) {
  constexpr int W = 512, H = 200;
  ScopePic p = blank(W, H, 255);
  const char* names[3] = {"r", "g", "b"};
  // Stands in for a channel that is missing or has under 256 bins; channels points to it, so it
  // must live until the bars are drawn.
  const std::vector<double> none(256, 0.0);
  const std::vector<double>* channels[3];
  double top = 0;
  for (int c = 0; c < 3; c++) {
    auto it = h.find(names[c]);
    channels[c] = it != h.end() && it->second.size() >= 256 ? &it->second : &none;
    // The outermost bins are left out of the scale, so a spike of pure black or white can't
    // flatten the rest; their own bars are capped at full height.
    for (int i = 2; i <= 253; i++) top = std::max(top, (*channels[c])[i]);
  }
  if (top <= 0) top = 1;
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < 256; i++) {
      const int bar = int(std::sqrt(std::min(1.0, (*channels[c])[i] / top)) * 199);
      // The last row is painted even for a bar of 0. Writing one channel at a time lets
      // overlapping bars mix, red and green into yellow.
      for (int y = H - 1; y >= H - 1 - bar; y--)
        for (int x : {2 * i, 2 * i + 1}) p.P[(size_t(y) * W + x) * 4 + c] = 230;
    }
  return encodePNG(p);
}

}  // namespace tulvo::render
