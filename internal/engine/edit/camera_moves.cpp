// The eleven camera moves as keys: each row reads the base of the move at
// its first frame and keys from there, so a move continues earlier ones.
#include "internal/engine/edit/camera_moves.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/key_lists.h"
#include "internal/engine/eval/keys.h"
#include "internal/engine/model/vocab.h"

namespace tulvo::engine {
namespace {

bool isMotion(std::string_view kind) {
  return std::any_of(Motions.begin(), Motions.end(),
                     [&](const KindDoc& k) { return k.Kind == kind; });
}

std::string motionList() {
  std::vector<std::string_view> kinds;
  for (const KindDoc& k : Motions) kinds.push_back(k.Kind);
  return fmt::format("{}", fmt::join(kinds, ", "));
}

void motionBlur(Clip& c, double amount) {
  Effect e;
  e.kind = "motion_blur";
  e.amount = amount;
  addFX(c, e);
}

}  // namespace

// y grows downwards, so up is negative. An empty or unknown direction falls through to right; a
// move that treats empty as no direction must test for it itself.
Step dirXY(std::string_view dir) {
  if (dir == "up") return {0, -1};
  if (dir == "down") return {0, 1};
  if (dir == "left") return {-1, 0};
  return {1, 0};
}

// Keys win over the layer's fixed value, which is passed on as the base for evaluating them.
double placedAt(const Clip& c, std::string_view name, int64_t f) {
  // An absent layer places the picture at scale 1 in the middle.
  double base = name == "scale" ? 1 : 0;
  if (c.layer) {
    if (name == "scale") base = c.layer->scale;
    if (name == "x") base = c.layer->x;
    if (name == "y") base = c.layer->y;
  }
  auto it = c.anim.find(std::string(name));
  if (it == c.anim.end()) return base;
  return Value(it->second, static_cast<double>(f), base);
}

errs::Status motion(Clip& c, std::string_view kind, int64_t a, int64_t n, std::string_view dir,
                    double amount) {
  // Checked before anything is written, so a refusal leaves the clip as it was. A kind listed in
  // Motions also needs a branch below, or it would succeed without adding keys.
  if (!isMotion(kind)) return fail("a motion is one of {}", motionList());
  const double A = amount > 0 ? amount : 1;
  // The three bases are read before the first put, since put replaces keys in the very range they
  // are read from.
  const double s0 = placedAt(c, "scale", a);
  const double x0 = placedAt(c, "x", a);
  const double y0 = placedAt(c, "y", a);
  const Step d = dirXY(dir);
  double dx = d.dx;
  double dy = d.dy;
  // a lies on the clip, so len - a bounds n without overflowing a + n.
  const int64_t b = a + std::min(n, c.len - a);
  // The move is cut at the clip's end: with a at 40, n 30 and len 50, b is 50 and L is 10.
  const int64_t L = b - a;
  auto put = [&](std::string_view name, std::vector<Key> keys) { putKeys(c, name, a, b, keys); };

  if (kind == "pop") {
    // The peak comes a third of the way in, at a + 10 for L 30. The floor of 1 keeps it off the
    // first key when L is below 3.
    put("scale", {{a, s0, "out"},
                  {a + std::max<int64_t>(1, L / 3), s0 * (1 + 0.12 * A), "inout"},
                  {b, s0, ""}});
  } else if (kind == "slam") {
    put("scale", {{a, s0 * (1 + 0.45 * A), "out"}, {b, s0, ""}});
    motionBlur(c, 0.6);
  } else if (kind == "drift") {
    put("x", {{a, x0, "inout"}, {b, x0 + 0.03 * dx * A, ""}});
    put("y", {{a, y0, "inout"}, {b, y0 + 0.03 * dy * A, ""}});
    if (dx != 0) {
      // A scale of 1.06 leaves 0.03 spare on each side, just the sideways travel at amount 1. A
      // picture already larger keeps its scale.
      const double S = std::max(s0, 1.06);
      put("scale", {{a, S, ""}, {b, S, ""}});
    }
  } else if (kind == "shake") {
    // A second shake on the clip reuses the effect already there and only adds keys.
    if (!EffectOf(c, "shake")) c.fx.push_back(Effect{.kind = "shake"});
    // The first key lies before the replaced range, so a key already on
    // a - 1 stays ahead of it.
    put("shake", {{std::max<int64_t>(0, a - 1), 0, ""}, {a, std::min(A, 1.0), "out"}, {b, 0, ""}});
    motionBlur(c, 0.5);
  } else if (kind == "push_in") {
    put("scale", {{a, s0, "inout"}, {b, s0 * (1 + 0.1 * A), ""}});
  } else if (kind == "pull_out") {
    put("scale", {{a, s0 * (1 + 0.1 * A), "inout"}, {b, s0, ""}});
  } else if (kind == "spin_in") {
    // The turn ends at 0 whatever rotation the clip had before, whereas the scale returns to its
    // base.
    put("rot", {{a, -90 * A, "back"}, {b, 0, ""}});
    put("scale", {{a, 0.5 * s0, "back"}, {b, s0, ""}});
    motionBlur(c, 0.7);
  } else if (kind == "whip_in") {
    put("x", {{a, x0 + 1.3 * dx * A, "out"}, {b, x0, ""}});
    put("y", {{a, y0 + 1.3 * dy * A, "out"}, {b, y0, ""}});
    motionBlur(c, 1);
  } else if (kind == "whip_out") {
    // The exit is opposite to the direction: left ends at x0 + 1.3 for amount 1. whip_in starts on
    // the named side, so both travel the same way for one direction.
    put("x", {{a, x0, "in"}, {b, x0 - 1.3 * dx * A, ""}});
    put("y", {{a, y0, "in"}, {b, y0 - 1.3 * dy * A, ""}});
    motionBlur(c, 1);
  } else if (kind == "punch_in") {
    // The peak comes 1 to 3 frames in: L 2 gives 1, L 8 gives 2, L 40 gives 3.
    const int64_t peak = a + std::min<int64_t>(3, std::max<int64_t>(1, L / 4));
    put("scale", {{a, s0, "out"}, {peak, s0 * (1 + 0.15 * A), "hold"}, {b, s0, ""}});
  } else if (kind == "ken_burns") {
    // Without a direction this is a pure zoom; dirXY alone would have made it slide right.
    if (dir.empty()) dx = dy = 0;
    const double S = std::max(s0, 1.04);
    put("scale", {{a, S, "linear"}, {b, S * (1 + 0.12 * A), ""}});
    if (dx != 0 || dy != 0) {
      // Half the spare size at the starting scale, less a tenth: S 1.04 gives 0.018. The scale
      // only grows from there, so a centred picture keeps covering the frame during the slide.
      const double p = (S - 1) * 0.5 * 0.9;
      put("x", {{a, x0 - dx * p, "linear"}, {b, x0 + dx * p, ""}});
      put("y", {{a, y0 - dy * p, "linear"}, {b, y0 + dy * p, ""}});
    }
  }
  return {};
}

}  // namespace tulvo::engine
