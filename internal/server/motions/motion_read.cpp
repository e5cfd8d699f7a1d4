#include "internal/server/motions/motion_read.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/server/motions/flow_of.h"

namespace tulvo::motions {

using nlohmann::json;
using project::FlowStep;

namespace {

// Windows of a second, every half second; highlights at least 3 s apart.
constexpr int64_t windowSteps = flowRate, strideSteps = flowRate / 2, apartSteps = 3 * flowRate;
// Rest is a difference of 0 to 255; this brings it near the motion's scale.
constexpr double restScale = 25;
// Up to this long a range gets its movement every half second.
constexpr double stepsSeconds = 60;

constexpr const char* note =
    "Read from the pixels at 10 frames a second, in frames as a clip's in counts them (as "
    "analyse.sound). highlights are the moments where the picture moves fastest or the most "
    "happens in it, strongest first, at least 3 s apart: candidates, not choices, so look at them "
    "(look what=sheet with src, what=frame) and pick by what they show. It measures movement, so a "
    "menu flicking by or a loading screen can score high too. cuts are the source's own shot "
    "changes. With a from and to under a minute apart, steps gives the movement every half second: "
    "x and y are how fast the picture moves across the frame (parts of its width a second; x above "
    "0 is to the right, y above 0 is down), zoom above 0 is rushing in and below 0 pulling back, "
    "roll is turning. Cut where the outgoing and incoming shots move the same way and the eye "
    "carries across.";

// Adding 0 turns a -0 (a slight drift left, rounded away) into 0.
double hundredths(double v) { return std::round(v * 100) / 100 + 0.0; }

struct means {
  double dx = 0, dy = 0, zoom = 0, rot = 0, rest = 0;
};

// The means over steps [from, to) that are not cuts; zeros when none is.
means meanOf(const std::vector<FlowStep>& steps, int64_t from, int64_t to) {
  means m;
  int64_t n = 0;
  for (int64_t i = from; i < to; ++i) {
    const FlowStep& st = steps[size_t(i)];
    if (st.Cut) continue;
    m.dx += st.DX;
    m.dy += st.DY;
    m.zoom += st.Zoom;
    m.rot += st.Rot;
    m.rest += st.Rest;
    ++n;
  }
  if (n == 0) return m;
  const double k = double(n);
  return {m.dx / k, m.dy / k, m.zoom / k, m.rot / k, m.rest / k};
}

struct moment {
  int64_t i = 0;
  double score = 0;
  means m;
};

}  // namespace

errs::Result<json> MotionRead(const server::Server& s, std::string_view sourceID, int64_t from,
                              int64_t to, int64_t top, double rate) {
  auto flow = flowOf(s, sourceID);
  if (!flow) return flow.error();
  const std::vector<FlowStep>& steps = *flow;
  const auto n = int64_t(steps.size());
  // A step index as a frame at the rate, multiplied first so that 41 steps
  // at 25 fps are 102.5 frames and go up.
  auto frameOf = [&](int64_t step) { return std::llround(double(step) * rate / flowRate); };
  // A frame as the step it falls in, held to the steps there are.
  auto stepOf = [&](int64_t frame, int64_t more) {
    return int64_t(std::min(std::trunc(double(frame) * flowRate / rate) + double(more), double(n)));
  };
  const int64_t lo = from < 1 ? 0 : stepOf(from, 0);
  const int64_t hi = to > 0 ? stepOf(to, 1) : n;

  std::vector<int64_t> cuts;
  std::vector<moment> moments;
  for (int64_t off = lo; off < hi; off += strideSteps) {
    const int64_t end = std::min(off + windowSteps, hi);
    // Windows overlap by half: each looks at its first half for cuts.
    for (int64_t j = off; j < std::min(off + strideSteps, end); ++j)
      if (steps[size_t(j)].Cut) cuts.push_back(frameOf(j));
    bool cut = false;
    for (int64_t j = off; j < end; ++j) cut = cut || steps[size_t(j)].Cut;
    if (cut) continue;
    const means m = meanOf(steps, off, end);
    moments.push_back({off,
                       1.2 * std::abs(m.zoom) + std::hypot(m.dx, m.dy) + 0.8 * std::abs(m.rot) +
                           m.rest / restScale,
                       m});
  }
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  std::stable_sort(moments.begin(), moments.end(),
                   [](const moment& a, const moment& b) { return a.score > b.score; });
  const int64_t wanted = top < 1 ? 24 : top;
  std::vector<const moment*> taken;
  json highlights = json::array();
  for (const moment& mo : moments) {
    if (int64_t(taken.size()) >= wanted) break;
    const bool near = std::any_of(taken.begin(), taken.end(), [&](const moment* t) {
      return std::abs(t->i - mo.i) < apartSteps;
    });
    if (near) continue;
    taken.push_back(&mo);
    highlights.push_back({{"at", frameOf(mo.i)},
                          {"to", frameOf(mo.i + windowSteps)},
                          {"score", hundredths(mo.score)},
                          {"how", project::FlowWords(mo.m.dx, mo.m.dy, mo.m.zoom, mo.m.rot)}});
  }

  json out = {{"src", sourceID},   {"from", frameOf(lo)},
              {"to", frameOf(hi)}, {"highlights", std::move(highlights)},
              {"cuts", cuts},      {"note", note}};
  if (double(hi - lo) / flowRate <= stepsSeconds) {
    json halves = json::array();
    for (int64_t b = lo; b < hi; b += strideSteps) {
      const means m = meanOf(steps, b, std::min(b + strideSteps, hi));
      halves.push_back({{"at", frameOf(b)},
                        {"x", hundredths(m.dx)},
                        {"y", hundredths(m.dy)},
                        {"zoom", hundredths(m.zoom)},
                        {"roll", hundredths(m.rot)},
                        {"action", hundredths(m.rest / restScale)}});
    }
    out["steps"] = std::move(halves);
  }
  return out;
}

}  // namespace tulvo::motions
