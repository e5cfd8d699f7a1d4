// The level statistics of a frame's channels and its four scope pictures
// (waveform, RGB parade, vectorscope, histogram) drawn from the counts the
// scope reading gathers.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::render {

// The statistics of one channel, levels 0..1.
struct ChannelStats {
  double lo = 0;  // the level below which 1 % of the pixels lie
  double hi = 0;  // the level above which 1 % of the pixels lie
  double mean = 0;
  double min = 0, max = 0;
  double crushed = 0;  // the share of pixels in the lowest 1/64 of the levels
  double clipped = 0;  // and in the highest 1/64

  static constexpr auto fields() {
    using namespace jsonform;
    using S = ChannelStats;
    return std::tuple{field("lo", &S::lo),          field("hi", &S::hi),
                      field("mean", &S::mean),      field("min", &S::min),
                      field("max", &S::max),        field("crushed", &S::crushed),
                      field("clipped", &S::clipped)};
  }
};

// A histogram (bin 0 for level 0, the last for level 1) of n pixels whose
// values add up to sum, with its least and greatest values.
ChannelStats StatsOf(std::span<const uint32_t> hist, uint64_t n, double sum, double least,
                     double greatest);

// An 8-bit straight RGBA picture, rows from the top.
struct ScopePic {
  int W = 0, H = 0;
  std::vector<uint8_t> P;  // W·H·4
};

// W × H waveform counts per channel, index x + W·y, row 0 for the highest
// level; W above 0. The channels overlap on black.
errs::Result<std::string> WaveImage(int w, int h, std::span<const uint32_t> r,
                                    std::span<const uint32_t> g, std::span<const uint32_t> b);
// The same counts as three traces side by side on a transparent picture.
errs::Result<std::string> ParadeImage(int w, int h, std::span<const uint32_t> r,
                                      std::span<const uint32_t> g, std::span<const uint32_t> b);
// 256 × 256 vectorscope counts, index y·256 + x, with the circle, the axes
// and the targets of the 75 % colours.
errs::Result<std::string> VecImage(std::span<const uint32_t> v);
// 512 × 200 bars of "r", "g" and "b", each 256 fractions of the pixels.
errs::Result<std::string> HistImage(const std::map<std::string, std::vector<double>>& h);

// The level lines at 0, 0.25, 0.5, 0.75 and 1 of a picture h rows high.
void gridLines(ScopePic& pic, int h);
errs::Result<std::string> encodePNG(const ScopePic& pic);

// Where a colour of chroma (cb, cr) lands in the vectorscope's 256 × 256
// counts; it may lie outside them.
struct VecPoint {
  int x = 0, y = 0;
};
VecPoint VecPointOf(double cb, double cr);

}  // namespace tulvo::render
