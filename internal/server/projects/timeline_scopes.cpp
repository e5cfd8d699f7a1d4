/*
 * Measures one timeline frame for the video scopes: statistics per channel, colour cast, peak
 * chroma and, on request, the drawn scope pictures. ReadScopes renders the frame at the size
 * ScopeSize picks, count gathers everything in a single pass over the pixels, and the results are
 * derived from those counts. The pictures flag must be the same for Counts and count, because the
 * waveform and vectorscope tables are allocated just when it is set.
 */
#include "internal/server/projects/timeline_scopes.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "internal/server/picture/comp.h"
#include "internal/textfmt/base64.h"

namespace tulvo::projects {
namespace {

constexpr int kBins = 1024;
constexpr int kWaveW = 512, kWaveH = 256;
constexpr int kVec = 256;

// The counts of one frame; every pixel is counted once.
struct Counts {
  std::array<std::vector<uint32_t>, 4> hist;  // luma, R, G, B
  std::array<double, 4> sum{};
  // Least starts at 1 and most at 0 so that pixels within the range pull them to the real
  // extremes. They are compared unclamped, so values below 0 or above 1 still show.
  std::array<double, 4> least{1, 1, 1, 1};
  std::array<double, 4> most{};
  double cb = 0, cr = 0, chroma = 0;
  std::array<std::vector<uint32_t>, 3> wave;  // R, G, B; only with pictures
  std::vector<uint32_t> vec;

  explicit Counts(bool pictures) {
    for (auto& h : hist) h.assign(kBins, 0);
    if (!pictures) return;
    for (auto& w : wave) w.assign(size_t(kWaveW) * kWaveH, 0);
    vec.assign(size_t(kVec) * kVec, 0);
  }
};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

void count(Counts& c, std::span<const float> rgb, int w, int h, bool pictures) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float* px = &rgb[(size_t(y) * w + x) * 3];
      const double r = px[0], g = px[1], b = px[2];
      // The weights add up to 1, so a grey pixel's luma equals its channels and both colour
      // differences below come out as 0, apart from rounding.
      const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      const double values[4] = {luma, r, g, b};
      for (int i = 0; i < 4; i++) {
        const double v = values[i];
        c.sum[i] += v;
        c.least[i] = std::min(c.least[i], v);
        c.most[i] = std::max(c.most[i], v);
        // Clamping keeps the index within the table, and adding 0.5 rounds to the nearest bin: 0.5
        // gives 512 and 1.0 gives 1023.
        c.hist[i][size_t(clamp01(v) * (kBins - 1) + 0.5)]++;
      }
      // The divisors scale the differences to within half a unit either way: pure blue has luma
      // 0.0722, so cb is 0.9278 / 1.8556 = 0.5.
      const double cb = (b - luma) / 1.8556, cr = (r - luma) / 1.5748;
      c.cb += cb;
      c.cr += cr;
      c.chroma = std::max(c.chroma, std::sqrt(cb * cb + cr * cr));
      if (!pictures) continue;
      // Spreads any frame width over 512 columns; at width 1920 the last pixel, 1919, lands in
      // column 511.
      const size_t column = size_t(x) * kWaveW / size_t(w);
      for (int i = 0; i < 3; i++) {
        // Row 0 is the top, so a value of 1 goes to row 0 and a value of 0 to row 255.
        const size_t row = size_t(kWaveH - 1 - int(clamp01(values[i + 1]) * (kWaveH - 1)));
        c.wave[i][row * kWaveW + column]++;
      }
      const render::VecPoint at = render::VecPointOf(cb, cr);
      // Unlike the histogram, points outside the square are dropped, not moved to its edge.
      if (at.x >= 0 && at.x < kVec && at.y >= 0 && at.y < kVec) c.vec[size_t(at.y) * kVec + at.x]++;
    }
}

// 256 shares of the n pixels, four bins each.
std::vector<double> shares(const std::vector<uint32_t>& hist, double n) {
  std::vector<double> out(kBins / 4);
  for (size_t j = 0; j < out.size(); j++)
    out[j] = double(hist[4 * j] + hist[4 * j + 1] + hist[4 * j + 2] + hist[4 * j + 3]) / n;
  return out;
}

// The histogram shares must be filled first, because HistImage draws from them. All four images
// are checked before any is moved into Raw, and the data URLs are then encoded from Raw.
errs::Status drawPictures(FrameScopes& out, const Counts& c, double n) {
  const char* names[4] = {"luma", "r", "g", "b"};
  for (int i = 0; i < 4; i++) out.Histogram[names[i]] = shares(c.hist[i], n);
  auto wave = render::WaveImage(kWaveW, kWaveH, c.wave[0], c.wave[1], c.wave[2]);
  auto parade = render::ParadeImage(kWaveW, kWaveH, c.wave[0], c.wave[1], c.wave[2]);
  auto vec = render::VecImage(c.vec);
  auto hist = render::HistImage(out.Histogram);
  for (auto* got : {&wave, &parade, &vec, &hist})
    if (!*got) return got->error();
  out.Raw = {{"waveform", std::move(*wave)},
             {"parade", std::move(*parade)},
             {"vectorscope", std::move(*vec)},
             {"histogram", std::move(*hist)}};
  for (const auto& [name, png] : out.Raw)
    out.Pictures[name] = "data:image/png;base64," + textfmt::Base64(png);
  return {};
}

}  // namespace

// Sizes up to 1920 pass through unchanged, odd ones included. Larger ones shrink to a longer side
// of 1920 with both sides even and at least 2: 4096x1716 becomes 1920x804.
DrawSize ScopeSize(int64_t w, int64_t h) {
  const int64_t longer = std::max(w, h);
  if (longer <= 1920) return {int(w), int(h)};
  auto side = [&](int64_t v) {
    return std::max(2, 2 * int(std::round(double(v) * 1920 / double(longer) / 2)));
  };
  return {side(w), side(h)};
}

errs::Result<FrameScopes> ReadScopes(const server::Server& s, std::stop_token stop,
                                     std::shared_ptr<engine::Engine> e,
                                     std::shared_ptr<const engine::Timeline> t, int64_t f,
                                     const std::string& hdr, bool pictures) {
  // Size, rate and folder are read here because e and t are moved into NewComp below and can't be
  // used after that.
  const DrawSize size = ScopeSize(t->w, t->h);
  const double fps = t->fps;
  const std::string dir = e->Dir();
  auto comp = picture::NewComp(s, std::move(e), std::move(t),
                               {.W = size.w,
                                .H = size.h,
                                .FPS = fps,
                                .Full = true,
                                .Dir = dir,
                                .Deep = true,
                                .HDR = hdr,
                                .Few = true});
  auto canvas = comp->Frame(stop, f);
  if (!canvas) return canvas.error();
  Counts c(pictures);
  count(c, *canvas, size.w, size.h, pictures);
  comp->Close();

  const double n = double(size_t(size.w) * size.h);
  FrameScopes out;
  out.At = f;
  render::ChannelStats* stats[4] = {&out.Luma, &out.R, &out.G, &out.B};
  for (int i = 0; i < 4; i++)
    *stats[i] = render::StatsOf(c.hist[i], uint64_t(n), c.sum[i], c.least[i], c.most[i]);
  // Cast is the mean colour difference over all pixels, so opposite tints cancel out, while
  // saturation is the chroma of the single strongest pixel.
  out.Cast = {c.cb / n, c.cr / n};
  out.Saturation = c.chroma;
  out.HDR = hdr;
  if (pictures)
    if (auto drawn = drawPictures(out, c, n); !drawn) return drawn.error();
  return out;
}

}  // namespace tulvo::projects
