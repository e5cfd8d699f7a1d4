/*
 * Turns a clip's layer, keyframes and shake effect into a placement, and that placement into
 * geometry. TransformAt gives the Transform for one frame, Corners projects it to four frame
 * points, Homography makes the matrix taking the unit square to those points, and Inverse3 gives
 * the way back from frame to picture. Flat tells callers when the 3D part and the pin play no
 * role. Nothing changes between calls, so equal input gives equal output.
 */
#include "internal/engine/eval/transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "internal/engine/eval/keys.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/vocab.h"

namespace tulvo::engine {

namespace {

constexpr double kRad = std::numbers::pi / 180;

const std::vector<Key>& keysOf(const Clip& c, std::string_view name) {
  // The result is a reference, so a clip without keys of this name needs an empty list that
  // outlives the call.
  static const std::vector<Key> none;
  auto it = c.anim.find(std::string(name));
  return it == c.anim.end() ? none : it->second;
}

double keyed(const Clip& c, std::string_view name, double f, double base) {
  return Value(keysOf(c, name), f, base);
}

}  // namespace

Transform TransformAt(const Clip& c, double f, double fps) {
  const Layer l = LayerOf(c);

  Transform t;
  t.Scale = keyed(c, "scale", f, l.scale);
  t.X = keyed(c, "x", f, l.x);
  t.Y = keyed(c, "y", f, l.y);
  t.Rot = keyed(c, "rot", f, l.rot);
  t.Opacity = keyed(c, "opacity", f, l.opacity);
  t.RotX = keyed(c, "rot_x", f, l.rot_x);
  t.RotY = keyed(c, "rot_y", f, l.rot_y);
  t.Persp = l.persp;

  // Only a pin of eight numbers places corners; a shorter one, as a file
  // edited by hand may hold, would be read past its end.
  const bool layerPin = l.pin && l.pin->size() == 8;
  // Without a layer pin, keys on pin0x alone switch the pin on; numbers that have no keys then
  // stay at the full frame's corners.
  if (layerPin || !keysOf(c, "pin0x").empty()) {
    static constexpr std::array<double, 8> square{0, 0, 1, 0, 1, 1, 0, 1};
    std::array<double, 8> pin{};
    for (std::size_t i = 0; i < pin.size(); ++i)
      pin[i] = keyed(c, pinKeys[i], f, layerPin ? (*l.pin)[i] : square[i]);
    t.Pin = pin;
  }

  if (const Effect* e = EffectOf(c, "shake")) {
    // Keys on "shake" take the place of the effect's own amount. The shake is added to the keyed
    // placement: strength 1 moves it by at most 3 % of the frame and 1.5 degrees.
    const double a = keyed(c, "shake", f, e->amount);
    if (a > 0) {
      const Shaken s = Shake(f / std::max(fps, 1.0), e->speed);
      t.X += 0.03 * a * s.x;
      t.Y += 0.03 * a * s.y;
      t.Rot += 1.5 * a * s.rot;
    }
  }
  return t;
}

bool Flat(const Transform& t) { return !t.Pin && t.RotX == 0 && t.RotY == 0; }

Quad Corners(const Transform& t, double fw, double fh, double W, double H) {
  Quad q{};
  if (t.Pin) {
    const auto& p = *t.Pin;
    for (std::size_t i = 0; i < 4; ++i) q[i] = {p[2 * i] * W, p[2 * i + 1] * H};
    return q;
  }
  // Persp 0 or less counts as 2, so a 1920 × 1080 frame is seen from 3840 pixels away.
  const double D = (t.Persp > 0 ? t.Persp : 2) * std::max(W, H);
  const double hw = fw * t.Scale / 2, hh = fh * t.Scale / 2;
  const Quad flat{{{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}};
  const double r = t.Rot * kRad, ry = t.RotY * kRad, rx = t.RotX * kRad;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [px, py] = flat[i];
    // Positive Rot turns clockwise on screen, since y points down.
    const double x1 = px * std::cos(r) - py * std::sin(r);
    const double y1 = py * std::cos(r) + px * std::sin(r);
    // The swing by RotY comes before the tilt by RotX; swapping them moves the corners. Positive z
    // points away from the camera, so k falls below 1 there.
    const double x2 = x1 * std::cos(ry);
    const double z = -x1 * std::sin(ry);
    const double y2 = y1 * std::cos(rx) - z * std::sin(rx);
    const double z2 = z * std::cos(rx) + y1 * std::sin(rx);
    // The floor shows a point that would pass the camera at twenty times its
    // size instead of flipping it.
    const double k = D / std::max(D + z2, 0.05 * D);
    q[i] = {t.X * W + W / 2 + x2 * k, t.Y * H + H / 2 + y2 * k};
  }
  return q;
}

Mat3 Homography(const Quad& corners) {
  const auto [x0, y0] = corners[0];
  const auto [x1, y1] = corners[1];
  const auto [x2, y2] = corners[2];
  const auto [x3, y3] = corners[3];
  // For a parallelogram dx3 and dy3 are zero, so g and h are zero and the mapping is affine.
  const double dx1 = x1 - x2, dx2 = x3 - x2, dx3 = x0 - x1 + x2 - x3;
  const double dy1 = y1 - y2, dy2 = y3 - y2, dy3 = y0 - y1 + y2 - y3;
  double den = dx1 * dy2 - dx2 * dy1;
  if (std::abs(den) < 1e-9) den = 1e-9;
  const double g = (dx3 * dy2 - dx2 * dy3) / den;
  const double h = (dx1 * dy3 - dx3 * dy1) / den;
  const double a = x1 - x0 + g * x1, b = x3 - x0 + h * x3;
  const double d = y1 - y0 + g * y1, e = y3 - y0 + h * y3;
  return {a, b, x0, d, e, y0, g, h, 1};
}

Mat3 Inverse3(const Mat3& m) {
  const auto [a, b, c, d, e, f, g, h, i] = m;
  const Mat3 adj{e * i - f * h, c * h - b * i, b * f - c * e,  //
                 f * g - d * i, a * i - c * g, c * d - a * f,  //
                 d * h - e * g, b * g - a * h, a * e - b * d};
  double det = a * adj[0] + b * adj[3] + c * adj[6];
  if (std::abs(det) < 1e-12) det = 1e-12;
  Mat3 inv{};
  for (std::size_t k = 0; k < inv.size(); ++k) inv[k] = adj[k] / det;
  return inv;
}

Shaken Shake(double t, double speed) {
  // The weights of each pair of sines add up to 1, which keeps every part within -1 to 1.
  const double w = t * (speed > 0 ? speed : 12) * 2 * std::numbers::pi;
  return {
      .x = 0.6 * std::sin(w + 1.3) + 0.4 * std::sin(2.37 * w + 0.2),
      .y = 0.6 * std::sin(1.13 * w + 2.1) + 0.4 * std::sin(2.71 * w + 4),
      .rot = 0.5 * std::sin(0.87 * w + 0.7) + 0.5 * std::sin(1.93 * w + 3.3),
  };
}

}  // namespace tulvo::engine
