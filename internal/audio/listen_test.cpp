#include "internal/audio/listen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/audio/listen_parts.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"

namespace tulvo::audio {
namespace {

// Seconds of an aevalsrc expression as FFmpeg makes it, mono at HearRate.
std::vector<double> sound(const std::string& expr, double seconds) {
  auto ran = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                            {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                             fmt::format("aevalsrc={}:s={}:d={}", expr, HearRate, seconds), "-ac",
                             "1", "-f", "f32le", "-"});
  EXPECT_TRUE(ran.status) << ran.output;
  std::vector<double> x(ran.output.size() / 4);
  for (size_t i = 0; i < x.size(); ++i) {
    float v;
    std::memcpy(&v, ran.output.data() + 4 * i, 4);
    x[i] = v;
  }
  return x;
}

// A 5 ms burst of 2 kHz every half second, every fourth one louder.
constexpr const char* kClicks =
    "(0.3+0.5*lt(mod(t\\,2)\\,0.1))*lt(mod(t\\,0.5)\\,0.005)*sin(2*PI*2000*t)";

TEST(Listen, Explore) {
  for (double shift : {0.0, 0.003, 0.007, 0.011, 0.015, 0.019, 0.023}) {
    const std::vector<double> x = sound(fmt::format("(0.3+0.5*lt(mod(t-{}\\,2)\\,0.1))*gte(t\\,{})*lt(mod(t-{}\\,0.5)\\,0.005)*sin(2*PI*2000*t)", shift, shift, shift), 20);
    Hearing h = Listen(x, 0, 1000);
    std::vector<double> errs;
    for (auto& hit : *h.hits) { double c = std::round((hit.frame/1000.0 - shift)/0.5)*0.5 + shift; errs.push_back(hit.frame - c*1000); }
    std::sort(errs.begin(), errs.end());
    std::string be;
    for (auto f : h.beats) { double c = std::round((f/1000.0 - shift)/0.5)*0.5 + shift; be += fmt::format("{} ", int(f - c*1000)); }
    fmt::print("beats {}\nbars {}\n", be, fmt::join(h.bars, " "));
    fmt::print("shift {} bpm {} sure {} hit err min {} med {} max {}\n", shift, h.bpm, h.tempo_sure, errs.front(), errs[errs.size()/2], errs.back());
  }
}

}  // namespace
}  // namespace tulvo::audio
