// The finishing field rules of set, in the order the command runs them.
#include "internal/engine/edit/finish.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <utility>

#include "internal/engine/edit/apply.h"
#include "internal/engine/eval/audio_effects.h"
#include "internal/engine/eval/filters.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// Ends included; a value that is not a number is outside too.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

errs::Error outside(std::string_view key, double lo, double hi) {
  return fail("{} is {} to {}", key, textfmt::ShortNumber(lo), textfmt::ShortNumber(hi));
}

// One numeric field's name and the ends of its range; key is the text a refusal shows the user.
struct Bound {
  std::string_view key;
  double lo;
  double hi;
};

// The first bound the value fails, or none.
std::optional<errs::Error> firstOutside(std::optional<errs::Error> noted, const Bound& b,
                                        double v) {
  // Once a refusal is noted it passes through unchanged, so a chain of calls keeps the first
  // failure in call order. With exposure 5 and contrast 2, the contrast call hands back the
  // exposure refusal.
  if (noted || within(v, b.lo, b.hi)) return noted;
  return outside(b.key, b.lo, b.hi);
}

// An empty list passes. Later points must lie strictly to the right of the one before, so x values
// 0, 0.5, 0.5 fail at the third point.
bool pointsRise(const std::vector<Point>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Point& p = list[i];
    if (!within(p[0], 0, 1) || !within(p[1], 0, 1)) return false;
    if (i > 0 && !(p[0] > list[i - 1][0])) return false;
  }
  return true;
}

// Goes by the kind of the clip's track, not by the clip itself; a track that cannot be found
// counts as no picture.
bool hasPicture(const Timeline& t, const Clip& c) {
  const Track* tr = track(t, c.track);
  return tr != nullptr && tr->kind == "video";
}

// setFinish returns early when this is false. A new picture field has to be listed here too, or a
// command that gives only that field would succeed and change nothing.
bool anyPictureField(const Op& op) {
  return op.grade || op.masks || op.secondaries || op.ofx || op.filter || op.rot || op.rot_x ||
         op.rot_y || op.persp || op.matte || op.pin;
}

// Each field is checked and then stored before the next is looked at, so fields accepted ahead of
// a refusal are already on the clip when it returns.
errs::Status setSound(const std::string& name, Clip& c, const Op& op) {
  if (op.afx) {
    if (auto s = checkAFX(*op.afx); !s) return s;
    c.afx = *op.afx;
  }
  if (op.sound_plugins) {
    if (IsTitle(c)) return fail("{} is a title: it has no sound to run through a plug-in", name);
    for (const PluginFX& p : *op.sound_plugins)
      if (textfmt::TrimSpace(p.plugin).empty()) return fail("a sound plug-in names its plug-in");
    c.sound_plugins = *op.sound_plugins;
  }
  if (op.pan) {
    if (*op.pan < -1 || *op.pan > 1) return fail("pan is -1 to 1");
    c.pan = *op.pan;
  }
  if (op.route) {
    const std::vector<int64_t>& r = *op.route;
    // An empty list is accepted and stored, which clears the route. Otherwise both channels must
    // be there: [0, 1] passes, [1] and [0, -1] do not.
    if (!r.empty() && (r.size() != 2 || r[0] < 0 || r[1] < 0))
      return fail("route is the channels for left and right, from 0: [l, r]");
    c.route = r;
  }
  return {};
}

// The list is stored before the choice is checked, so one command can bring new versions and pick
// one of them by name.
errs::Status setVersions(const std::string& name, Clip& c, const Op& op) {
  if (op.versions) {
    // A copy, because trimming names and the grade and node checks rewrite entries; the clip gets
    // the list only when every version has passed.
    std::vector<GradeVersion> list = *op.versions;
    for (std::size_t i = 0; i < list.size(); ++i) {
      GradeVersion& v = list[i];
      v.name = textfmt::TrimSpace(v.name);
      // Looks only at the entries before this one, whose names are already trimmed, so "warm"
      // followed by " warm " counts as a repeat.
      const bool repeated = std::any_of(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i),
                                        [&](const GradeVersion& o) { return o.name == v.name; });
      if (v.name.empty() || repeated) return fail("each grade version has a name of its own");
      if (v.grade)
        if (auto s = checkGrade(*v.grade); !s) return s;
      if (auto s = checkNodes(v.nodes); !s) return s;
    }
    c.versions = std::move(list);
  }
  if (op.version) {
    const std::string& want = *op.version;
    const bool known = std::any_of(c.versions.begin(), c.versions.end(),
                                   [&](const GradeVersion& v) { return v.name == want; });
    // An empty name is accepted and leaves no version chosen.
    if (!want.empty() && !known)
      return fail("{} has no grade version {}", name, textfmt::Quote(want));
    c.version = want;
  }
  return {};
}

errs::Status setPlugins(const std::string& name, Clip& c, const Op& op) {
  if (op.ofx) {
    if (IsTitle(c) || IsAdjustment(c))
      return fail("{} has no picture to run through a plug-in", name);
    for (const PluginFX& p : *op.ofx)
      if (textfmt::TrimSpace(p.plugin).empty()) return fail("an OFX effect names its plug-in");
    c.ofx = *op.ofx;
  }
  if (op.filter) {
    const std::string trimmed = textfmt::TrimSpace(*op.filter);
    // On an adjustment clip only a blank filter gets past this line, so a filter can still be
    // taken off there.
    if (IsAdjustment(c) && !trimmed.empty())
      return fail("{} has no source for a filter to read", name);
    if (auto s = CheckPlugin(*op.filter); !s) return s;
    c.filter = trimmed;
    // Emptied whenever a filter is stored, so nothing held there for the previous filter carries
    // over to the new one.
    c.filter_refused.clear();
  }
  return {};
}

// Works on a copy of the layer and writes it back at the end, so a refusal on the way leaves the
// clip's layer as it was.
errs::Status setLayerFinish(Clip& c, const Op& op) {
  Layer l = LayerOf(c);
  const std::array<std::pair<Bound, const std::optional<double>*>, 4> turns{{
      {{"rot", -3600, 3600}, &op.rot},
      {{"rot_x", -360, 360}, &op.rot_x},
      {{"rot_y", -360, 360}, &op.rot_y},
      {{"persp", 0, 20}, &op.persp},
  }};
  // The table points at the command's own optionals, so fields not given are skipped. All four
  // ranges are tested before the first value is copied.
  for (const auto& [b, v] : turns)
    if (*v && !within(**v, b.lo, b.hi)) return outside(b.key, b.lo, b.hi);
  // The table lets 0 to 20 through; this closes the gap between 0 and 0.2. So 0 and 0.2 pass,
  // while 0.1 is refused.
  if (op.persp && *op.persp != 0 && *op.persp < 0.2)
    return fail("persp is 0.2 to 20 (0: the default)");
  if (op.rot) l.rot = *op.rot;
  if (op.rot_x) l.rot_x = *op.rot_x;
  if (op.rot_y) l.rot_y = *op.rot_y;
  if (op.persp) l.persp = *op.persp;
  if (op.matte) {
    if (std::find(Mattes.begin(), Mattes.end(), *op.matte) == Mattes.end())
      return fail("matte is alpha, alpha_inverted, luma or luma_inverted");
    l.matte = *op.matte;
  }
  if (op.pin) {
    if (op.pin->empty()) {
      l.pin.reset();
    } else if (op.pin->size() == 8) {
      l.pin = *op.pin;
    } else {
      return fail(
          "pin is the four corners, top left round to bottom left, as x and y from 0 to 1 of the "
          "frame: eight numbers, or none to take it off");
    }
  }
  // With none of the layer's fields given there is nothing to write back, and the clip's layer
  // must stay untouched.
  if (!(op.rot || op.rot_x || op.rot_y || op.persp || op.matte || op.pin)) return {};
  // A layer that Plain accepts is stored as no layer at all, so undoing the last setting also
  // removes the layer.
  if (Plain(&l)) {
    c.layer.reset();
  } else {
    c.layer.emplace(std::move(l));
  }
  return {};
}

}  // namespace

errs::Status setFinish(const Sources& sources, const Timeline& t, Clip& c, const Op& op) {
  const std::string name = ClipName(sources, c);
  // Sound and versions come before the picture test because they do not need a video track; a
  // command with only these fields ends at the early return below.
  if (auto s = setSound(name, c, op); !s) return s;
  if (auto s = setVersions(name, c, op); !s) return s;
  if (!anyPictureField(op)) return {};
  if (!hasPicture(t, c)) return fail("{} has no picture", name);
  if (op.grade) {
    if (IsTitle(c)) return fail("{} has no picture to grade", name);
    Grade g = *op.grade;
    if (auto s = checkGrade(g); !s) return s;
    // Compared after checkGrade, which drops curves with four empty lists; a grade holding nothing
    // but such curves then equals the default one and is stored as none.
    if (g == Grade{}) {
      c.grade.reset();
    } else {
      c.grade.emplace(std::move(g));
    }
  }
  if (op.masks) {
    if (auto s = checkMasks(*op.masks); !s) return s;
    // Must run before the masks are replaced: it compares the clip's old list with the new one to
    // see which keys move.
    c.anim = maskKeysAfter(c.anim, c.masks, *op.masks);
    c.masks = *op.masks;
  }
  if (op.secondaries) {
    std::vector<Secondary> nodes = *op.secondaries;
    if (auto s = checkNodes(nodes); !s) return s;
    c.secondaries = std::move(nodes);
  }
  if (auto s = setPlugins(name, c, op); !s) return s;
  return setLayerFinish(c, op);
}

errs::Status checkGrade(Grade& g) {
  std::optional<errs::Error> noted;
  const std::array<std::pair<Bound, double>, 7> plain{{
      {{"exposure", -4, 4}, g.exposure},
      {{"contrast", -1, 1}, g.contrast},
      {{"saturation", -1, 1}, g.saturation},
      {{"temp", -1, 1}, g.temp},
      {{"tint", -1, 1}, g.tint},
      {{"hue", -180, 180}, g.hue},
      {{"lut_mix", 0, 1}, g.lut_mix},
  }};
  // The refusal is only noted here and returned at the end, so a bad curve is reported ahead of a
  // number out of range.
  for (const auto& [b, v] : plain) noted = firstOutside(std::move(noted), b, v);
  // Goes channel by channel, so a bad gain in the first channel is reported before a bad lift in
  // the second.
  for (std::size_t ch = 0; ch < 3; ++ch) {
    noted = firstOutside(std::move(noted), {"lift", -1, 1}, g.lift[ch]);
    noted = firstOutside(std::move(noted), {"gamma", -0.9, 4}, g.gamma[ch]);
    noted = firstOutside(std::move(noted), {"gain", -1, 4}, g.gain[ch]);
  }
  if (g.curves) {
    const Curves& cv = *g.curves;
    // Lists left empty pass, so a grade may set one curve alone.
    for (const auto* list : {&cv.m, &cv.r, &cv.g, &cv.b})
      if (!pointsRise(*list)) return fail("a curve's points run left to right, each 0 to 1");
    if (cv.m.empty() && cv.r.empty() && cv.g.empty() && cv.b.empty()) g.curves.reset();
  }
  if (noted) return *noted;
  return {};
}

errs::Status checkMasks(const std::vector<Mask>& masks) {
  for (const Mask& m : masks) {
    if (m.shape == "poly") {
      if (m.points.size() < 3) return fail("a poly mask needs three points or more");
    } else if (m.shape == "rect" || m.shape == "ellipse") {
      // Written as "not above 0" so that a value that is not a number is refused along with 0 and
      // negatives. A poly mask is judged by its points instead, and its w and h are not looked at.
      if (!(m.w > 0) || !(m.h > 0))
        return fail("a {} mask needs w and h, parts of the picture", m.shape);
    } else {
      return fail("a mask's shape is rect, ellipse or poly");
    }
    if (!m.mode.empty() && m.mode != "add" && m.mode != "subtract" && m.mode != "intersect")
      return fail("a mask's mode is add, subtract or intersect");
    if (m.feather < 0 || m.feather > 0.5)
      return fail("a mask's feather is 0 to 0.5 of the frame's height");
    if (m.opacity < 0 || m.opacity > 1) return fail("a mask's opacity is 0 to 1");
  }
  return {};
}

errs::Status checkNodes(std::vector<Secondary>& nodes) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Secondary& n = nodes[i];
    // The clip's own grade is node 1, so the first entry of the list is reported as node 2.
    const std::size_t number = i + 2;
    // May edit the node in place by dropping empty curves, which is why the list is not const.
    if (auto s = checkGrade(n.grade); !s) return s;
    if (auto s = checkMasks(n.masks); !s) return s;
    // Leaves one stored form for serial, so the test below and later comparisons need only know
    // the empty mode.
    if (n.mode == "serial") n.mode.clear();
    if (!n.mode.empty() && n.mode != "parallel" && n.mode != "layer")
      return fail("node {}'s mode is serial, parallel or layer", number);
    if (!within(n.mix, 0, 1)) return fail("node {}'s mix is 0 to 1", number);
  }
  return {};
}

Anim maskKeysAfter(const Anim& anim, const std::vector<Mask>& was, const std::vector<Mask>& now) {
  // Keys name their mask by its place in the list. With as many masks as before, or more, every
  // key keeps its place, even when masks were reordered.
  if (anim.empty() || now.size() >= was.size()) return anim;
  // Old place to new place, where -1 means the keys are dropped. Taking mask 1 out of three gives
  // 0, -1, 1, so "mask2.x" becomes "mask1.x".
  std::vector<int64_t> place(was.size(), -1);
  const int64_t gone = removedAt(was, now);
  for (std::size_t i = 0; i < was.size(); ++i) {
    const auto at = static_cast<int64_t>(i);
    if (gone < 0) {
      // No single removal explains the change, so places that still exist keep their keys. Going
      // from three masks to an unrelated one gives 0, -1, -1.
      if (i < now.size()) place[i] = at;
    } else if (at < gone) {
      place[i] = at;
    } else if (at > gone) {
      place[i] = at - 1;
    }
  }
  Anim out;
  for (const auto& [name, keys] : anim) {
    const std::optional<MaskKey> k = maskKey(name);
    // Names that are not mask values, such as "opacity", pass through unchanged.
    if (!k) {
      out.emplace(name, keys);
      continue;
    }
    // Drops keys of a mask the old list did not have, and keeps the lookup in place within its
    // bounds.
    if (k->n >= static_cast<int64_t>(was.size())) continue;
    const int64_t to = place[static_cast<std::size_t>(k->n)];
    if (to >= 0) out.emplace("mask" + std::to_string(to) + "." + k->rest, keys);
  }
  return out;
}

// Tries each old mask as the removed one and compares the rest in order. Where equal masks make
// several answers possible, the first place wins.
int64_t removedAt(const std::vector<Mask>& was, const std::vector<Mask>& now) {
  if (was.size() != now.size() + 1) return -1;
  for (std::size_t i = 0; i < was.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0, k = 0; j < was.size() && same; ++j) {
      if (j == i) continue;
      // k counts only the masks compared, so it falls one behind j once the left-out mask is
      // skipped and stays within now.
      same = sameMask(was[j], now[k++]);
    }
    if (same) return static_cast<int64_t>(i);
  }
  return -1;
}

// Numbers are compared exactly, so any edit makes a different mask. A field missing from this list
// would let removedAt take two different masks for the same one.
bool sameMask(const Mask& a, const Mask& b) {
  return a.shape == b.shape && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.s == b.s &&
         a.rot == b.rot && a.feather == b.feather && a.invert == b.invert && a.mode == b.mode &&
         a.opacity == b.opacity && a.points == b.points;
}

std::optional<MaskKey> maskKey(std::string_view name) {
  constexpr std::string_view kPrefix = "mask";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  const std::string_view after = name.substr(kPrefix.size());
  const std::size_t dot = after.find('.');
  // A dot right after the prefix means there is no number, as in "mask.x".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view digits = after.substr(0, dot);
  // from_chars would accept a minus sign, so the digits are tested first; "mask-1.x" ends here.
  if (!std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return std::nullopt;
  MaskKey k;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k.n);
  // Digits too large for int64_t are refused here instead of naming a wrong mask.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  // Everything after the first dot, further dots included: "mask12.x.y" gives 12 and "x.y".
  k.rest = std::string(after.substr(dot + 1));
  return k;
}

std::string MatteKind(const Clip& c) { return c.layer ? c.layer->matte : std::string(); }

}  // namespace tulvo::engine
