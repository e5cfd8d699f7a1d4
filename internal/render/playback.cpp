/*
 * Decides from a clip's effects, filter, plug-ins and speed whether it needs rendering first, and
 * scales the timeline's size for viewing. The checks run in a fixed order and the first match
 * gives the reason.
 */
#include "internal/render/playback.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "internal/engine/model/clips.h"
#include "internal/render/looks.h"

namespace tulvo::render {

namespace {

bool has(const engine::Clip& c, std::string_view kind) {
  return std::any_of(c.fx.begin(), c.fx.end(),
                     [&](const engine::Effect& e) { return e.kind == kind; });
}

// One key below 0 is enough. A frozen clip's keys are passed over, but its plain speed still
// counts, where 0 stands for 1.
bool backwards(const engine::Clip& c) {
  if (auto it = c.anim.find("speed"); it != c.anim.end() && !it->second.empty() && !c.freeze)
    if (std::any_of(it->second.begin(), it->second.end(),
                    [](const engine::Key& k) { return k.v < 0; }))
      return true;
  return (c.speed == 0 ? 1.0 : c.speed) < 0;
}

// Halves, rounds and doubles to reach the nearest even number: 563 gives 281.5, then 282, then
// 564. The floor of 2 keeps a thin side from vanishing.
int side(double v, double k) {
  const int s = 2 * int(std::lround(v * k / 2));
  return s <= 2 ? 2 : s;
}

}  // namespace

std::string HardWhy(const engine::Clip& c) {
  if (has(c, "echo")) return "echo";
  for (std::string_view look : LookKinds)  // the page draws none of them
    if (has(c, look)) return "the look " + std::string(look);
  if (has(c, "smooth_slow")) return "smooth slow motion";
  if (has(c, "steps")) return "pictures on steps";
  if (!c.filter.empty()) return "an FFmpeg filter";
  if (!engine::OFXOn(c).empty()) return "an OFX plug-in";
  if (backwards(c)) return "playing backwards";
  return "";
}

std::pair<int, int> ViewSize(const engine::Timeline& t) {
  const double w = double(t.w), h = double(t.h);
  // Capped at 1, so small timelines are not scaled up.
  const double k = std::min(1.0, 1280 / std::max(w, h));
  return {side(w, k), side(h, k)};
}

}  // namespace tulvo::render
