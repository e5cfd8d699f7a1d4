#include "internal/project/look_at.h"

#include <algorithm>
#include <cmath>
#include <future>

#include <fmt/format.h>
#include <re2/re2.h>

#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"
#include "internal/project/step_cuts.h"

namespace tulvo::project {

namespace {

// Lines of the scene report are read up to this length.
constexpr size_t sceneLineMax = 1 << 20;
// Brightness is sampled at this many times spread over the film.
constexpr int lumaSamples = 8;
// A step change this close to a scene change is the same cut.
constexpr int64_t sameCut = 2;

const RE2& reScene() {
  static const RE2 re(R"(pts_time:\s*([\d.]+))");
  return re;
}

double thousandth(double v) { return std::round(v * 1000) / 1000; }

std::vector<int64_t> sceneCuts(std::stop_token stop, const std::string& proxy, double fps) {
  SceneLines scenes(fps);
  Lines lines(sceneLineMax, [&](std::string_view line) { scenes.Line(line); });
  errs::Status ran = FFStream(
      std::move(stop),
      {"-v", "info", "-nostdin", "-i", FileArg(proxy), "-vf",
       "scale=160:-2,select='gt(scene\\,0.32)',showinfo", "-an", "-f", "null", "-"},
      [](std::string_view) {}, [&](std::string_view b) { lines(b); });
  if (!ran) return {};
  lines.Finish();
  return scenes.Frames();
}

Histogram greys(std::stop_token stop, const std::string& proxy, double length) {
  Histogram counts{};
  for (int i = 0; i < lumaSamples && !stop.stop_requested(); ++i) {
    const std::string at = fmt::format("{:.3f}", (i + 0.5) / lumaSamples * length);
    Histogram one{};
    errs::Status ran = Streamed(
        stop, osproc::ProbeTime, "ffmpeg",
        {"-v", "error", "-ss", at, "-i", FileArg(proxy), "-frames:v", "1", "-vf",
         "scale=96:-2,format=gray", "-f", "rawvideo", "-"},
        [&](std::string_view block) {
          for (unsigned char c : block) ++one[c];
        },
        nullptr);
    if (!ran) continue;
    for (int v = 0; v < 256; ++v) counts[v] += one[v];
  }
  return counts;
}

}  // namespace

void SceneLines::Line(std::string_view line) {
  if (line.find("showinfo") == std::string_view::npos) return;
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

void LookAt(std::stop_token stop, const std::string& proxy, engine::Source& src) {
  const double fps = src.fps;
  const double length = fps > 0 ? double(src.frames) / fps : 0;
  auto scenes = std::async(std::launch::async, [&] { return sceneCuts(stop, proxy, fps); });
  auto steps = std::async(std::launch::async, [&] { return stepCuts(stop, proxy); });
  const Histogram counts = greys(stop, proxy, length);
  for (int64_t f : scenes.get()) src.index.cuts.push_back(f);
  if (auto found = steps.get(); found.ok()) JoinSteps(src.index.cuts, *found);
  LumaOf(counts, src.index.luma);
}

}  // namespace tulvo::project
