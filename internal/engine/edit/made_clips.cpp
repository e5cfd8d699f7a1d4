// The commands that make clips with no source frames of their own.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/edit/layer_fields.h"
#include "internal/engine/edit/look_fields.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// The track a made clip over [at, at + len) goes on: the named one,
// emptied there first, or the one freeVideo gives.
errs::Result<std::string> placeMade(Ctx& x) {
  const int64_t a = x.op.at;
  const int64_t b = plus(a, x.op.len);
  if (x.op.track.empty()) return freeVideo(x.t, a, b);
  if (auto s = writable(x.t, x.op.track); !s) return s.error();
  if (track(x.t, x.op.track)->kind != "video") return fail("{} is not a video track", x.op.track);
  clear(x.t, x.op.track, a, b, x.relink);
  return x.op.track;
}

// A made clip's place and length; the length is bounded so that later
// per-frame keys stay small.
errs::Status placeAndLength(const Op& op, std::string_view needs, std::string_view what) {
  if (op.len < 1 || op.at < 0) return fail("{} needs a place (at) and a length (len)", needs);
  if (op.len > kMadeLenMax) return fail("{} is at most {} frames long", what, kMadeLenMax);
  return {};
}

Clip madeOn(Ctx& x, std::string tr) {
  Clip c;
  c.id = newID(x.t, "c");
  c.track = std::move(tr);
  c.at = x.op.at;
  c.len = x.op.len;
  return c;
}

// The command's fields that a made clip takes as its layer, keys and
// effects; its other layer fields are left to set.
Op layerPart(const Op& op) {
  Op l;
  l.opacity = op.opacity;
  l.blend = op.blend;
  l.anim = op.anim;
  l.fx = op.fx;
  return l;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

// A title or a solid: the record, then the look and layer rules with only
// the fields these commands carry.
errs::Status makeTitled(Ctx& x, Title record, bool title) {
  auto tr = placeMade(x);
  if (!tr) return tr.error();
  Clip c = madeOn(x, std::move(*tr));
  c.title = std::move(record);
  Op look;
  look.size = x.op.size;
  look.y = x.op.y;
  look.bold = x.op.bold;
  look.band = x.op.band;
  look.fade_in = x.op.fade_in;
  look.fade_out = x.op.fade_out;
  look.look = x.op.look;
  look.style = x.op.style;
  if (title) look.color = x.op.color;
  // Without words of its own the record still goes through the title rules.
  if (!(title && x.op.text)) look.text = "";
  if (auto s = setLook(x.sources, x.t, c, look); !s) return s;
  if (auto s = setLayer(x.t, c, layerPart(x.op)); !s) return s;
  x.t.clips.push_back(std::move(c));
  return {};
}

}  // namespace

errs::Status cmdTitle(Ctx& x) {
  if (auto s = placeAndLength(x.op, "a title", "a title"); !s) return s;
  Title t;
  t.size = 0.06;
  t.y = 0.82;
  t.color = "#ffffff";
  if (x.op.text) t.text = textfmt::TrimSpace(*x.op.text);
  return makeTitled(x, std::move(t), true);
}

errs::Status cmdSolid(Ctx& x) {
  if (auto s = placeAndLength(x.op, "a solid", "a solid"); !s) return s;
  const std::string color = x.op.color.empty() ? "#000000" : x.op.color;
  if (!textfmt::hexColor(color)) return fail("color is #rrggbb");
  Title t;
  t.fill = lower(color);
  t.size = 0.06;
  t.y = 0.5;
  return makeTitled(x, std::move(t), false);
}

errs::Status cmdMotionClip(Ctx& x) {
  if (auto s = placeAndLength(x.op, "a motion clip", "a motion clip"); !s) return s;
  if (auto s = checkMotion(x.t, x.op.motion.get()); !s) return s;
  auto tr = placeMade(x);
  if (!tr) return tr.error();
  Clip c = madeOn(x, std::move(*tr));
  c.motion = CloneMotion(x.op.motion);
  if (auto s = setLayer(x.t, c, layerPart(x.op)); !s) return s;
  if (x.op.fade_in) c.fade_in = std::max<int64_t>(0, *x.op.fade_in);
  if (x.op.fade_out) c.fade_out = std::max<int64_t>(0, *x.op.fade_out);
  x.t.clips.push_back(std::move(c));
  return {};
}

errs::Status cmdAdjustment(Ctx& x) {
  if (auto s = placeAndLength(x.op, "an adjustment layer", "an adjustment layer"); !s) return s;
  auto tr = placeMade(x);
  if (!tr) return tr.error();
  Clip c = madeOn(x, std::move(*tr));
  c.adjustment = true;
  x.t.clips.push_back(std::move(c));
  return {};
}

}  // namespace tulvo::engine
