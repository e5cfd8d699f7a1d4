/*
 * Finds where the picture cuts fall in a source's own frames, and draws a stretch of its sound as
 * a JPEG. The drawing goes in layers on one canvas: beats, bars, sound, hits, then cuts, each over
 * the ones before. Beats, bars, hits and cuts share one mapping from source frame to column.
 */
#include "internal/render/sound_picture.h"

#include <algorithm>
#include <set>

#include "internal/engine/model/clips.h"
#include "internal/text/jpeg.h"

namespace tulvo::render {

namespace {

bool onVideoTrack(const engine::Clip& c) { return !c.track.empty() && c.track[0] == 'V'; }

// Source frames follow timeline frames one for one.
bool plainSpeed(const engine::Clip& c) {
  // A speed of 0 counts as normal, just like 1.
  if (c.freeze || (c.speed != 0 && c.speed != 1)) return false;
  auto keys = c.anim.find("speed");
  return keys == c.anim.end() || keys->second.empty();
}

struct RGB {
  uint8_t r, g, b;
};

constexpr RGB background{18, 19, 22}, beat{48, 52, 60}, bar{110, 118, 132}, sound{196, 202, 212},
    hit{255, 176, 32}, cut{240, 64, 64};
constexpr int quality = 90;
constexpr int cutRows = 14;
// Full scale stops this far from the top and the bottom.
constexpr int margin = 12;

// An opaque RGB drawing surface. The buffer starts at 255 throughout and Fill writes only three
// channels, so alpha stays 255. A range that is reversed or wholly outside paints nothing.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), p_(size_t(w) * h * 4, 255) {
    Fill(0, w - 1, 0, h - 1, background);
  }
  // Columns x0..x1 and rows y0..y1, both ends included, kept inside.
  void Fill(int x0, int x1, int y0, int y1, RGB c) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, w_ - 1), y1 = std::min(y1, h_ - 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        uint8_t* px = &p_[(size_t(y) * w_ + x) * 4];
        px[0] = c.r, px[1] = c.g, px[2] = c.b;
      }
  }
  errs::Result<std::string> JPEG() const { return text::RGBA8JPEG(p_.data(), w_, h_, quality); }

 private:
  int w_, h_;
  std::vector<uint8_t> p_;
};

}  // namespace

std::vector<int64_t> CutsOver(const engine::Timeline& t, std::string_view sourceID) {
  // Sorted for lower_bound below, and free of duplicates, so two picture tracks cutting at the
  // same frame give one cut.
  std::set<int64_t> cuts;
  for (const engine::Clip& c : t.clips)
    if (onVideoTrack(c) && !engine::Made(c) && c.at > 0) cuts.insert(c.at);
  std::vector<int64_t> out;
  for (const engine::Clip& c : t.clips) {
    if (c.src != sourceID || onVideoTrack(c) || !plainSpeed(c)) continue;
    // The clip's end is excluded. A clip at 45 of length 10 with in = 0 covers a cut at 50, which
    // is source frame 5.
    for (auto f = cuts.lower_bound(c.at); f != cuts.end() && *f < c.at + c.len; ++f)
      out.push_back(*f + c.in - c.at);
  }
  std::sort(out.begin(), out.end());
  return out;
}

errs::Result<std::string> Waveform(std::span<const double> samples, const audio::Hearing& hearing,
                                   int64_t from, int64_t to, const std::vector<int64_t>& cuts,
                                   int width, int height) {
  if (width < 1 || height < 1)
    return errs::Error(errs::Kind::invalid, "the sound picture has no size");
  Canvas pic(width, height);
  // Both ends count, so 0..99 spans 100 frames and the last one still lands inside the picture:
  // frame 99 of 400 columns is column 396.
  const double span = double(std::max<int64_t>(to - from + 1, 1));
  // A mark's column; marks of frames outside the range are not drawn.
  auto column = [&](int64_t f, int& x) {
    if (f < from || f > to) return false;
    x = int(double(f - from) / span * width);
    return true;
  };
  // Set only when column returns true, so it must not be read otherwise.
  int x;
  for (int64_t f : hearing.beats)
    if (column(f, x)) pic.Fill(x, x, 0, height - 1, beat);
  for (int64_t f : hearing.bars)
    if (column(f, x)) pic.Fill(x, x, 0, height - 1, bar);

  // May be below 1: columns that get no sample keep hi and lo at 0 and draw just the middle row.
  const double per = double(samples.size()) / width;
  const int mid = height / 2;
  const double s = mid - margin;
  // Rows from the middle; a sample far past full scale stays on the picture.
  auto rows = [&](double v) { return int(std::clamp(v * s, -double(height), double(height))); };
  for (int c = 0; c < width; ++c) {
    const size_t first = size_t(c * per);
    const size_t end = std::min(size_t((c + 1) * per), samples.size());
    // Starting from 0 joins the bar to the middle even if all its samples lie on one side.
    double hi = 0, lo = 0;
    for (size_t i = first; i < end; ++i) {
      hi = std::max(hi, samples[i]);
      lo = std::min(lo, samples[i]);
    }
    pic.Fill(c, c, mid - rows(hi), mid - rows(lo), sound);
  }

  for (const audio::Hit& h : hearing.hits.value_or(std::vector<audio::Hit>{})) {
    if (!column(h.frame, x)) continue;
    // The cap keeps the conversion to int in range, and a strength that is negative or not a
    // number becomes 0. Strength 1 draws 12 rows, 0 draws two.
    const double strength = h.strength > 0 ? std::min(h.strength, double(height)) : 0;
    pic.Fill(x - 1, x, 0, int(strength * 10) + 1, hit);
  }
  for (int64_t f : cuts)
    if (column(f, x)) pic.Fill(x, x + 1, height - cutRows, height - 1, cut);
  return pic.JPEG();
}

}  // namespace tulvo::render
