/*
 * Reads animated values from a clip's key lists and finds its effects. Value picks the segment
 * around a frame and lets Ease shape the way across it; Amount applies that to an effect, with its
 * stored amount as base. Keys must be sorted by frame.
 */
#include "internal/engine/eval/keys.h"

#include <array>

namespace tulvo::engine {

double Ease(std::string_view name, double t) {
  // The ends are exact: back's polynomial misses 0 by a rounding error.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  if (name == "in") return t * t * t;
  if (name == "out") {
    const double u = 1 - t;
    return 1 - u * u * u;
  }
  if (name == "inout") {
    // The halves meet at t = 0.5, where both formulas give 0.5.
    if (t < 0.5) return 4 * t * t * t;
    const double u = 2 - 2 * t;
    return 1 - u * u * u / 2;
  }
  if (name == "back") {
    // Overshoots above 1 before it settles.
    const double u = t - 1;
    // At t = 0.8, u is -0.2 and the result is about 1.046.
    return 1 + 2.70158 * u * u * u + 1.70158 * u * u;
  }
  if (name == "hold") return t < 1 ? 0 : 1;
  return t;
}

double Value(const std::vector<Key>& keys, double f, double base) {
  if (keys.empty()) return base;
  // Keys sharing the first frame yield the first one here.
  if (f <= static_cast<double>(keys.front().f)) return keys.front().v;
  for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
    const Key& a = keys[k];
    const Key& b = keys[k + 1];
    // Passing over segments that end at or before f makes the later key win on a shared frame.
    if (!(f < static_cast<double>(b.f))) continue;
    if (a.f == b.f) return b.v;
    const double t = (f - static_cast<double>(a.f)) / static_cast<double>(b.f - a.f);
    return a.v + Ease(a.ease, t) * (b.v - a.v);
  }
  return keys.back().v;
}

namespace {

// The return type follows C, so one body serves const and mutable clips.
template <class C>
auto firstOf(C& c, std::string_view kind) -> decltype(&c.fx.front()) {
  for (auto& e : c.fx)
    if (e.kind == kind) return &e;
  return nullptr;
}

}  // namespace

Effect* EffectOf(Clip& c, std::string_view kind) { return firstOf(c, kind); }
const Effect* EffectOf(const Clip& c, std::string_view kind) { return firstOf(c, kind); }

double Amount(const Clip& c, const Effect& e, double f) {
  auto it = c.anim.find(e.kind);
  if (it == c.anim.end()) return e.amount;
  return Value(it->second, f, e.amount);
}

bool Moving(const Clip& c) {
  static constexpr std::array<std::string_view, 14> placement{
      "scale", "x",     "y",     "rot",   "rot_x", "rot_y", "pin0x",
      "pin1x", "pin2x", "pin3x", "pin0y", "pin1y", "pin2y", "pin3y"};
  // A single key only holds its value, so it takes two to move.
  for (std::string_view name : placement) {
    auto it = c.anim.find(std::string(name));
    if (it != c.anim.end() && it->second.size() > 1) return true;
  }
  return EffectOf(c, "shake") != nullptr;
}

}  // namespace tulvo::engine
