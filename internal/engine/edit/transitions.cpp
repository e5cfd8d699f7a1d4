// The ten transitions. Every kind but the dissolve and the solids keys the
// last h frames of the outgoing clip p and the first h of the incoming c.
#include "internal/engine/edit/transitions.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/camera_moves.h"
#include "internal/engine/edit/key_lists.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/eval/keys.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// Reads the same table as transitionList, so the kinds accepted and the kinds named in the refusal
// can't drift apart.
bool isTransition(std::string_view kind) {
  return std::any_of(Transitions.begin(), Transitions.end(),
                     [&](const KindDoc& k) { return k.Kind == kind; });
}

std::string transitionList() {
  std::vector<std::string_view> kinds;
  for (const KindDoc& k : Transitions) kinds.push_back(k.Kind);
  return fmt::format("{}", fmt::join(kinds, ", "));
}

// Keys from the outgoing clip's last h frames up to its end, and from the
// incoming clip's start to frame h.
struct Cut {
  // References into the timeline's clips: adding a clip while a Cut is in use could leave them
  // dangling.
  Clip& p;
  Clip& c;
  int64_t h;

  // Counted from p's own start, and negative when p is shorter than h: a length of 2 with h 4
  // gives -2.
  int64_t from() const { return p.len - h; }
  void out(std::string_view name, double v0, std::string_view ease, double v1) {
    putKeys(p, name, from(), p.len, {{from(), v0, std::string(ease)}, {p.len, v1, ""}});
  }
  void in(std::string_view name, double v0, std::string_view ease, double v1) {
    putKeys(c, name, 0, h, {{0, v0, std::string(ease)}, {h, v1, ""}});
  }
};

// Mirrored edges keep a moving picture covering the frame, unless it is
// smaller than the frame or has rounded corners; the blur goes on anyway.
void tileAndBlur(Clip& c) {
  // A clip without a layer counts as full size and opaque, so it passes the test below and gets a
  // layer of its own.
  Layer l = c.layer ? *c.layer : Layer{.opacity = 1, .scale = 1};
  if (l.scale >= 1 && l.radius == 0) {
    l.tile = true;
    c.layer = std::move(l);
  }
  // Replaces a motion_blur the clip already has, unlike addOnce, which leaves the existing effect
  // and its settings alone.
  addFX(c, Effect{.kind = "motion_blur", .amount = 1});
}

void addOnce(Clip& c, const Effect& e) {
  if (!EffectOf(c, e.kind)) c.fx.push_back(e);
}

errs::Status solid(Timeline& t, const Clip& c, std::string_view kind, std::string_view color,
                   int64_t h) {
  std::string fill(color.empty() ? (kind == "flash" ? "#ffffff" : "#000000") : color);
  // Checked before newID and freeVideo, so that a refused colour uses up no id and adds no track.
  if (!textfmt::hexColor(fill)) return fail("color is #rrggbb");
  std::transform(fill.begin(), fill.end(), fill.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });

  Clip s;
  s.id = newID(t, "c");
  s.at = std::max<int64_t>(0, c.at - h);
  // The end stays h past the cut even when the start is held at 0: a cut at 2 with h 5 gives
  // frames 0 to 7.
  s.len = c.at + h - s.at;
  s.title = Title{.size = 0.06, .y = 0.5, .fill = fill};
  // The cut in the solid's own frames, where it is fully opaque; off centre when the start was
  // held at 0.
  const int64_t k = c.at - s.at;
  if (kind == "flash") {
    s.anim["opacity"] = {{0, 0, "in"}, {k, 1, "out"}, {s.len, 0, ""}};
  } else {
    s.anim["opacity"] = {{0, 0, "inout"}, {k, 1, "inout"}, {s.len, 0, ""}};
  }
  auto track = freeVideo(t, s.at, s.at + s.len);
  if (!track) return track.error();
  s.track = std::move(*track);
  // May move the clips in memory, c among them, so c is not read after this.
  t.clips.push_back(std::move(s));
  return {};
}

}  // namespace

errs::Status transition(const Sources& sources, Timeline& t, Clip& c, std::string_view kind,
                        int64_t n, std::string_view dir, std::string_view color,
                        const DissolveRule& dissolve) {
  Clip* p = neighbour(t, c, false);
  // Comes before the kind is checked, so an unknown kind with no clip before it gets this refusal
  // too.
  if (!p && kind != "flash" && kind != "dip")
    return fail("nothing cuts into {}: a transition needs a clip right before it",
                ClipName(sources, c));
  if (n < 1) n = 8;
  // Half the length on each side of the cut, rounded down but at least one frame: n 5 gives 2, n 1
  // gives 1.
  const int64_t h = std::max<int64_t>(1, n / 2);
  const Step d = dirXY(dir);
  if (!isTransition(kind)) return fail("a transition is one of {}", transitionList());

  if (kind == "dissolve") return dissolve(c, n);
  if (kind == "flash" || kind == "dip") return solid(t, c, kind, color, h);

  // p can't be null here: only flash and dip get past the check without one, and both have
  // returned.
  Cut cut{*p, c, h};
  if (kind == "push" || kind == "whip") {
    const bool whip = kind == "whip";
    const std::string_view e1 = whip ? "in" : "inout";
    const std::string_view e2 = whip ? "out" : "inout";
    // Read where the keyed stretch begins, so p leaves from wherever its layer or earlier keys put
    // it; c likewise lands on its own place at h.
    const double x0 = placedAt(*p, "x", cut.from());
    const double y0 = placedAt(*p, "y", cut.from());
    cut.out("x", x0, e1, x0 - 1.2 * d.dx);
    cut.out("y", y0, e1, y0 - 1.2 * d.dy);
    const double x1 = placedAt(c, "x", h);
    const double y1 = placedAt(c, "y", h);
    // Added here but subtracted for p, so both pictures travel the same way: for left, dx is -1, p
    // goes from 0 to 1.2 and c from -1.2 to 0.
    cut.in("x", x1 + 1.2 * d.dx, e2, x1);
    cut.in("y", y1 + 1.2 * d.dy, "out", y1);
    if (whip) {
      tileAndBlur(*p);
      tileAndBlur(c);
    }
  } else if (kind == "roll" || kind == "spin") {
    const double s0 = placedAt(*p, "scale", cut.from());
    const double s1 = placedAt(c, "scale", h);
    const double turn = d.dx < 0 || d.dy < 0 ? -90 : 90;
    cut.out("rot", 0, "in", turn);
    // The opposite angle makes the turn carry on across the cut: p goes from 0 to 90, then c from
    // -90 to 0.
    cut.in("rot", -turn, "out", 0);
    if (kind == "spin") {
      cut.out("scale", s0, "in", 1.6 * s0);
      cut.in("scale", 0.65 * s1, "out", s1);
    }
    tileAndBlur(*p);
    tileAndBlur(c);
  } else if (kind == "zoom" || kind == "zoom_out") {
    // G is the factor p ends on and K the one c starts from; zoom_out swaps the two. With zoom, a
    // p at 1.5 grows to 3 and a c at 1 starts at 0.62.
    const double G = kind == "zoom" ? 2 : 0.62;
    const double K = kind == "zoom" ? 0.62 : 2;
    const double s0 = placedAt(*p, "scale", cut.from());
    const double s1 = placedAt(c, "scale", h);
    cut.out("scale", s0, "in", G * s0);
    cut.in("scale", K * s1, "out", s1);
    tileAndBlur(*p);
    tileAndBlur(c);
  } else if (kind == "glitch") {
    for (Clip* side : {p, &c}) {
      // The keys below are named after these effects and set their amounts, so each side needs
      // both; one already there keeps its own speed.
      addOnce(*side, Effect{.kind = "rgb_split"});
      addOnce(*side, Effect{.kind = "shake", .speed = 24});
    }
    cut.out("rgb_split", 0, "in", 1);
    cut.out("shake", 0, "in", 0.6);
    cut.in("rgb_split", 1, "out", 0);
    cut.in("shake", 0.6, "out", 0);
  }
  return {};
}

}  // namespace tulvo::engine
