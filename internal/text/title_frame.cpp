#include "internal/text/title_frame.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "internal/text/box_cover.h"
#include "internal/text/colours.h"
#include "internal/text/fill.h"
#include "internal/text/layout_cache.h"
#include "internal/text/parallel.h"
#include "internal/text/sprites.h"
#include "internal/text/title_states.h"

namespace tulvo::text {

namespace {

// The largest side a title is drawn at.
constexpr int maxSide = 16384;
// Units and lays this faint are not drawn.
constexpr double faint = 0.002;

// Black at 55 % over the band's rows among these.
void darkBand(Pic& pic, Rows rows, const titleSet& set) {
  const int from = std::max({0, rows.lo, static_cast<int>(set.band[0])});
  const int to = std::min({rows.hi, pic.H, static_cast<int>(set.band[1])});
  for (int y = from; y < to; ++y)
    for (int x = 0; x < pic.W; ++x) {
      float* p = &pic.P[(static_cast<std::size_t>(y) * pic.W + x) * 4];
      for (int c = 0; c < 3; ++c) p[c] *= 0.45f;
      p[3] = p[3] * 0.45f + 0.55f;
    }
}

boxCover backingBoxes(const Pic& pic, const titleSet& set, const std::vector<unitState>& states) {
  const engine::Title& t = set.ti;
  const double pad = (t.box_pad != 0 ? t.box_pad : 0.25) * set.px;
  const double r = t.box_radius * set.px;
  const bool whole = t.by == "line" || t.by == "all" || t.by.empty();
  boxCover cover(pic.W, pic.H);
  for (const textBox& b : set.boxes) {
    const unitState& s = states[static_cast<std::size_t>(b.unit)];
    if (!(s.alpha > 0)) continue;
    const double k = whole ? s.scale : 1;
    const double hh = (b.y1 - b.y0) / 2 * k + 0.6 * pad;
    cover.add((b.x0 + b.x1) / 2 + s.dx, (b.y0 + b.y1) / 2 + s.dy, (b.x1 - b.x0) / 2 * k + pad, hh,
              std::min(r, hh), s.alpha * (t.box_opacity > 0 ? t.box_opacity : 1));
  }
  return cover;
}

// Lays the sprite of unit u at state s within the rows, scaled about its
// group's middle (mx, my) and turned about its own centre.
void lay(Pic& pic, Rows rows, const Pic& sprite, const unit& u, const unitState& s, double mx,
         double my, double opacity) {
  if (opacity <= faint) return;
  if (s.rot != 0) {
    drawTurned(pic, rows, sprite, (u.cx - mx) * s.scale + mx + s.dx,
               (u.cy - my) * s.scale + my + s.dy, u.cx - u.x, u.cy - u.y, s.scale, s.rot, opacity);
  } else {
    drawSprite(pic, rows, sprite, (u.x - mx) * s.scale + mx + s.dx,
               (u.y - my) * s.scale + my + s.dy, s.scale, opacity);
  }
}

// Every unit at its state, in reading order, within the rows.
void layUnits(Pic& pic, Rows rows, const titleSet& set, const std::vector<unitState>& states) {
  for (std::size_t i = 0; i < set.units.size(); ++i) {
    const unit& u = set.units[i];
    const unitState& s = states[i];
    if (s.alpha <= faint) continue;
    const Pic& sprite = s.hi && u.hi ? *u.hi : u.spr;
    double mx = u.cx, my = u.cy;
    if (auto mid = set.mids.find(u.group); mid != set.mids.end()) {
      mx = mid->second[0];
      my = mid->second[1];
    }
    if (s.blur > 0 && u.blurred) {
      lay(pic, rows, *u.blurred, u, s, mx, my, s.alpha * s.blur);
      lay(pic, rows, sprite, u, s, mx, my, s.alpha * (1 - s.blur));
    } else {
      lay(pic, rows, sprite, u, s, mx, my, s.alpha);
    }
  }
}

// Calls draw for strips of rows covering [0, h) over worker tasks. Each
// task's strips lie scattered over the picture, so the few rows a title
// covers are shared among them; a strip is drawn whole by one task, so each
// pixel sees every layer in order.
void inStrips(int h, const std::function<void(Rows)>& draw) {
  constexpr int strip = 8;
  // A prime above the most strips a side holds: i·step mod n visits each.
  constexpr int64_t step = 7919;
  static_assert(step > maxSide / strip);
  const int n = (h + strip - 1) / strip;
  Parallel(n, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      const int s = static_cast<int>(i * step % n);
      draw(Rows{s * strip, std::min(h, (s + 1) * strip)});
    }
  });
}

}  // namespace

errs::Status DrawTitleFrame(Pic& pic, const engine::Title& t, int64_t f, int64_t n, int w, int h,
                            double fps) {
  if (w < 1 || h < 1 || w > maxSide || h > maxSide)
    return errs::Error(
        errs::Kind::invalid,
        fmt::format("a title is drawn from 1 to {} pixels a side, not {} × {}", maxSide, w, h));
  errs::Result<SetRef> got = SetOf(t, w, h);
  if (!got) return got.error();
  const titleSet& set = **got;
  pic.W = w;
  pic.H = h;
  pic.P.resize(static_cast<std::size_t>(w) * h * 4);

  std::vector<unitState> states;
  if (!set.units.empty()) states = text::states(set, f, n, fps);
  boxCover boxes(w, h);
  if (!t.box.empty() && !set.units.empty()) boxes = backingBoxes(pic, set, states);
  const std::array<float, 3> boxColour = RGBOf(t.box_color, {0, 0, 0, 255});
  inStrips(h, [&](Rows rows) {
    if (t.fill.empty()) {
      std::fill(pic.P.begin() + static_cast<std::ptrdiff_t>(rows.lo) * w * 4,
                pic.P.begin() + static_cast<std::ptrdiff_t>(rows.hi) * w * 4, 0.0f);
    } else {
      fillFrame(pic, rows, t);
    }
    if (set.units.empty()) return;
    if (t.band) darkBand(pic, rows, set);
    boxes.fill(pic, rows, boxColour);
    layUnits(pic, rows, set, states);
  });
  return {};
}

errs::Result<Pic> TitleFrame(const engine::Title& t, int64_t f, int64_t n, int w, int h,
                             double fps) {
  Pic pic;
  if (auto drawn = DrawTitleFrame(pic, t, f, n, w, h, fps); !drawn) return drawn.error();
  return pic;
}

}  // namespace tulvo::text
