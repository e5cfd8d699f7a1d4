#include "internal/project/look_at.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <re2/re2.h>

#include "internal/project/ff_stream.h"
#include "internal/safefile/read.h"

namespace tulvo::project {

namespace {

// Lines of the scene report are read up to this length.
constexpr size_t sceneLineMax = 1 << 20;
// Brightness is sampled at this many times spread over the film.
constexpr int lumaSamples = 8;
// The run's reports are read whole: a scene report holds two short lines a
// cut, the grey samples eight small pictures.
constexpr size_t reportLimit = size_t{64} << 20;
// A step change this close to a scene change is the same cut.
constexpr int64_t sameCut = 2;

const RE2& reScene() {
  static const RE2 re(R"(pts_time:\s*([\d.]+))");
  return re;
}

double thousandth(double v) { return std::round(v * 1000) / 1000; }

}  // namespace

void SceneLines::Line(std::string_view line) {
  if (!line.starts_with("frame:")) return;
  std::string time;
  if (!RE2::PartialMatch(line, reScene(), &time)) return;
  char* end = nullptr;
  const double t = std::strtod(time.c_str(), &end);
  if (end == time.c_str() || *end != '\0' || !std::isfinite(t)) return;
  frames_.push_back(std::llround(t * fps_));
}

void LumaOf(const Histogram& counts, engine::Luma& luma) {
  int64_t n = 0, weighted = 0;
  for (int v = 0; v < 256; ++v) {
    n += counts[v];
    weighted += int64_t(v) * counts[v];
  }
  if (n == 0) return;
  auto at = [&](double share) {
    int64_t running = 0;
    for (int v = 0; v < 256; ++v) {
      running += counts[v];
      if (double(running) >= share * double(n)) return thousandth(v / 255.0);
    }
    return 1.0;
  };
  luma.mean = thousandth(double(weighted) / double(n) / 255.0);
  luma.lo = at(0.01);
  luma.hi = at(0.99);
}

void JoinSteps(std::vector<int64_t>& cuts, const std::vector<int64_t>& steps) {
  for (int64_t f : steps) {
    const bool near = std::any_of(cuts.begin(), cuts.end(),
                                  [&](int64_t c) { return std::llabs(c - f) <= sameCut; });
    if (!near) cuts.push_back(f);
  }
  std::sort(cuts.begin(), cuts.end());
}

std::vector<int64_t> GreyFrames(double fps, double length) {
  std::vector<int64_t> frames;
  for (int i = 0; i < lumaSamples; ++i) {
    // The time as a seek would be given it, to the thousandth.
    const double at = thousandth((i + 0.5) / lumaSamples * length);
    const int64_t f = int64_t(std::ceil(at * fps - 1e-6));
    if (frames.empty() || f > frames.back()) frames.push_back(f);
  }
  return frames;
}

std::string LookBranches(const std::string& rate, double fps, double length,
                         const std::string& scenes) {
  std::string pick;
  for (int64_t f : GreyFrames(fps, length))
    pick += fmt::format("{}eq(n\\,{})", pick.empty() ? "" : "+", f);
  return fmt::format(
      "[look]split=2[scene][even];"
      "[scene]select='gt(scene\\,0.32)',metadata=mode=print:file={},nullsink;"
      "[even]fps={},split=2[step][grey];"
      "[step]scale={}:{}:flags=area,format=rgb24[steps];"
      "[grey]select='{}',scale=96:-2,format=gray[greys]",
      FilterValue(scenes), rate, stepW, stepH, pick);
}

void Look::Finish(const std::string& scenes, const std::string& greys, engine::Source& src) {
  if (auto report = safefile::Read(scenes, reportLimit); report.ok()) {
    SceneLines found(fps_);
    Lines lines(sceneLineMax, [&](std::string_view line) { found.Line(line); });
    lines(*report);
    lines.Finish();
    for (int64_t f : found.Frames()) src.index.cuts.push_back(f);
  }
  JoinSteps(src.index.cuts, steps_.Finish());
  if (auto samples = safefile::Read(greys, reportLimit); samples.ok()) {
    Histogram counts{};
    for (unsigned char c : *samples) ++counts[c];
    LumaOf(counts, src.index.luma);
  }
}

}  // namespace tulvo::project
