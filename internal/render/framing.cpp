/*
 * Turns a box of the picture into a zoom and position. pushFor gives the plain answer, the box
 * centred and as large as fill and the zoom limits allow. Framed starts from that and tries other
 * windows whose sides lie on panel gaps, giving each a cost for the panels it cuts and for leaving
 * the plain zoom, and takes the cheapest. Windows are measured in parts of the picture until the
 * last step turns the best one into a layer position.
 */
#include "internal/render/framing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tulvo::render {

namespace {

constexpr double kMaxZoom = 2.5;

double thousandths(double v) { return std::round(v * 1000) / 1000; }

// The share of the picture that the largest frame of aspect ar inside it
// takes, across and down.
void frameShare(double w, double h, double ar, double& aw, double& ah) {
  // A 1920 × 1080 picture with ar 4/3 gives fw 1440, so aw is 0.75 and ah 1; with ar 0 or less
  // both stay 1.
  double fw = w, fh = h;
  if (ar > 0 && ar > w / h) {
    fh = w / ar;
  } else if (ar > 0) {
    fw = ar * h;
  }
  aw = fw / w;
  ah = fh / h;
}

// The part of the picture in view: its top-left corner, and the zoom s that sets its size.
struct Window {
  double x0 = 0, y0 = 0, s = 1;
};

}  // namespace

PushIn pushFor(double w, double h, const RecBox& box, double ar, double fill) {
  double aw = 1, ah = 1;
  frameShare(w, h, ar, aw, ah);
  // The tighter side decides: with fill 0.6, a box 0.5 wide and 0.1 high asks for 1.2 and 6, and
  // gets 1.2. A side of no size sets no limit.
  double s = box.w <= 0 ? kMaxZoom : std::min(kMaxZoom, fill / (box.w * aw));
  if (box.h > 0) s = std::min(s, fill / (box.h * ah));
  const double scale = std::max(1.0, s);
  auto pos = [scale](double share, double at, double size) {
    // How far the picture can move before its edge enters the frame, 0.1 at share 1 and scale 1.2.
    // Below 0 the picture is narrower than the frame and stays centred.
    const double ex = share * scale / 2 - 0.5;
    if (ex < 0) return 0.0;
    return std::clamp((0.5 - (at + size / 2)) * share * scale, -ex, ex);
  };
  return {thousandths(scale), thousandths(pos(aw, box.x, box.w)), thousandths(pos(ah, box.y, box.h))};
}

PushIn Framed(const std::vector<RecBox>& panels, double w, double h, const RecBox& box, double ar,
              double fill, double stick) {
  const PushIn want = pushFor(w, h, box, ar, fill);
  double aw = 1, ah = 1;
  frameShare(w, h, ar, aw, ah);
  if (panels.empty() || aw < 0.999 || ah < 0.999) return want;

  std::vector<double> xs{0, 1}, ys{0, 1};
  for (const RecBox& p : panels) {
    // Sides are tried just outside each panel, so that they fall in the gap and not on the border.
    xs.push_back(p.x - 0.004);
    xs.push_back(p.x + p.w + 0.004);
    ys.push_back(p.y - 0.004);
    ys.push_back(p.y + p.h + 0.004);
  }
  const double inf = std::numeric_limits<double>::infinity();
  auto holds = [&](double x0, double y0, double x1, double y1) {
    return x0 <= box.x + 0.001 && y0 <= box.y + 0.001 && x1 >= box.x + box.w - 0.001 &&
           y1 >= box.y + box.h - 0.001;
  };
  auto cost = [&](const Window& win) {
    const double cw = 1 / (aw * win.s), ch = 1 / (ah * win.s);
    const double x0 = win.x0, y0 = win.y0, x1 = x0 + cw, y1 = y0 + ch;
    // A window that cuts the box is never chosen.
    if (!holds(x0, y0, x1, y1)) return inf;
    double total = 0;
    for (const RecBox& p : panels) {
      const double ox = std::min(x1, p.x + p.w) - std::max(x0, p.x);
      const double oy = std::min(y1, p.y + p.h) - std::max(y0, p.y);
      // This also passes over panels of no size, so side never divides by zero.
      if (ox <= 0 || oy <= 0) continue;
      if (p.x <= box.x + 0.001 && p.y <= box.y + 0.001 && p.x + p.w >= box.x + box.w - 0.001 &&
          p.y + p.h >= box.y + box.h - 0.001)
        continue;
      double worst = 0;
      // A side inside the panel, as a share across it.
      auto side = [&worst](double at, double from, double size) {
        if (at - from > 0.008 && from + size - at > 0.008) {
          const double t = (at - from) / size;
          // Nothing at a panel's edge, rising to 0.5 for a cut through its middle.
          worst = std::max(worst, std::min(t, 1 - t));
        }
      };
      if (x0 > 0.001) side(x0, p.x, p.w);
      if (x1 < 0.999) side(x1, p.x, p.w);
      if (y0 > 0.001) side(y0, p.y, p.h);
      if (y1 < 0.999) side(y1, p.y, p.h);
      total += (ox * oy / (cw * ch) + 0.3) * worst;
    }
    // The logarithm makes zooming in or out by the same factor cost the same.
    return total + std::abs(std::log(win.s / want.scale)) * stick;
  };

  // If no window holds the box, this whole-picture window at zoom 1 is the result.
  Window best;
  double bestCost = inf;
  auto consider = [&](const Window& win) {
    if (const double c = cost(win); c < bestCost) {
      bestCost = c;
      best = win;
    }
  };
  const double cx = box.x + box.w / 2, cy = box.y + box.h / 2;
  auto centred = [](double c, double size) { return std::clamp(c - size / 2, 0.0, 1 - size); };
  {
    // Tried first, and consider needs a strictly lower cost, so a tie keeps the plain push.
    const double s = want.scale;
    consider({centred(cx, 1 / (aw * s)), centred(cy, 1 / (ah * s)), s});
  }
  consider({0, 0, 1});
  for (double l : xs)
    for (double r : xs) {
      if (r - l < 0.05 || l > box.x + 0.001 || r < box.x + box.w - 0.001) continue;
      // The two sides fix the zoom, so a pair less than 0.4 of the picture apart is dropped for
      // passing 2.5.
      const double s = 1 / ((r - l) * aw);
      if (s < 1 || s > kMaxZoom) continue;
      const double cw = 1 / (aw * s), ch = 1 / (ah * s);
      const double x0 = std::clamp(l, 0.0, 1 - cw);
      consider({x0, centred(cy, ch), s});
      for (double t : ys) {
        consider({x0, std::clamp(t, 0.0, 1 - ch), s});
        consider({x0, std::clamp(t - ch, 0.0, 1 - ch), s});
      }
    }
  // The same search with top and bottom fixing the zoom and the sides left to slide.
  for (double t : ys)
    for (double b : ys) {
      if (b - t < 0.05 || t > box.y + 0.001 || b < box.y + box.h - 0.001) continue;
      const double s = 1 / ((b - t) * ah);
      if (s < 1 || s > kMaxZoom) continue;
      const double cw = 1 / (aw * s), ch = 1 / (ah * s);
      const double y0 = std::clamp(t, 0.0, 1 - ch);
      consider({centred(cx, cw), y0, s});
      for (double l : xs) {
        consider({std::clamp(l, 0.0, 1 - cw), y0, s});
        consider({std::clamp(l - cw, 0.0, 1 - cw), y0, s});
      }
    }
  const double cw = 1 / (aw * best.s), ch = 1 / (ah * best.s);
  const double mx = best.x0 + cw / 2, my = best.y0 + ch / 2;
  return {thousandths(best.s), thousandths(aw * (0.5 - mx) * best.s),
          thousandths(ah * (0.5 - my) * best.s)};
}

}  // namespace tulvo::render
