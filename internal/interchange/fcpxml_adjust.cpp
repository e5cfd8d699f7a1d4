/*
 * Turns an element's blend, crop and transform children into one engine layer plus keyed values,
 * and its volume into a level in dB. FCPVideoAdjust starts from a layer at opacity and scale 1,
 * overrides what reads, and hands each known param to FCPKeyed with a pick that makes the same
 * unit change as the still value gets. Blend modes go through BlendOfFCP and the table of
 * FCPBlend. Text that does not read leaves the default in place instead of failing.
 */
#include "internal/interchange/fcpxml_adjust.h"

#include <charconv>

#include "internal/interchange/fcp_blend.h"
#include "internal/interchange/fcpxml_time.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

std::optional<double> one(std::string_view v) { return FXNumber(v); }

std::optional<double> firstOfTwo(std::string_view v) {
  const auto n = FXNumbers(v, 2);
  return n ? std::optional((*n)[0]) : std::nullopt;
}

std::optional<double> secondOfTwo(std::string_view v) {
  const auto n = FXNumbers(v, 2);
  return n ? std::optional((*n)[1]) : std::nullopt;
}

void setKeys(engine::Anim& anim, const std::string& name, std::vector<engine::Key> keys) {
  if (!keys.empty()) anim[name] = std::move(keys);
}

// Compares twice because an untouched blend and an explicit "normal" both count as plain; mode="0"
// alone therefore gives the clip no layer.
bool plain(const engine::Layer& l) {
  engine::Layer p;
  p.opacity = 1;
  p.scale = 1;
  if (l == p) return true;
  p.blend = "normal";
  return l == p;
}

}  // namespace

std::vector<engine::Key> FCPKeyed(const FXNode& p, double base, double rate, const FXPick& pick) {
  std::vector<engine::Key> keys;
  const FXNode anim = p.Find("keyframeAnimation");
  for (FXNode k = anim.First(); k; k = k.Next()) {
    const auto v = pick(k.Attr("value"));
    int64_t f = 0;
    // With a base of 3600 s and 25 fps, a keyframe at 3601 s becomes frame 25. Keys stay in
    // document order; nothing here sorts them.
    if (!v || !FXFrames(FXTime(k.Attr("time")) - base, rate, f)) continue;
    keys.push_back({.f = f, .v = *v});
  }
  return keys;
}

std::string BlendOfFCP(std::string_view text) {
  const std::string t = textfmt::TrimSpace(text);
  int64_t n = 0;
  // The number must use up the whole trimmed text. One that is not in the table ends the search
  // with an empty result and is not tried as a name.
  if (const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
      ec == std::errc() && end == t.data() + t.size() && !t.empty()) {
    for (const auto& [name, number] : FCPBlend())
      if (number == n) return name;
    return "";
  }
  std::string name = textfmt::Lower(t);
  for (char& c : name)
    if (c == ' ') c = '_';
  return FCPBlend().contains(name) ? name : "";
}

void FCPVideoAdjust(const FXNode& el, const Xtimeline& x, Xclip& clip) {
  engine::Layer l;
  l.opacity = 1;
  l.scale = 1;
  const FXNode blend = el.Find("adjust-blend");
  if (blend) {
    if (const auto a = FXNumber(blend.Attr("amount"))) l.opacity = *a;
    if (std::string b = BlendOfFCP(blend.Attr("mode")); !b.empty()) l.blend = std::move(b);
  }
  const double W = static_cast<double>(x.w), H = static_cast<double>(x.h);
  // Positions and side crops come in hundredths of the frame height, the engine's in parts of the
  // width: at 1920x1080, 10 becomes 10 * 1080 / 1920 / 100 = 0.05625. A width of 0 gives 0, which
  // switches positions off below.
  const double xFrom = W > 0 ? H / W / 100 : 0;
  if (const FXNode rect = el.Find("adjust-crop").Find("trim-rect")) {
    const auto side = [&](std::string_view name) { return FXNumber(rect.Attr(name)).value_or(0); };
    l.crop_l = side("left") * xFrom;
    l.crop_r = side("right") * xFrom;
    l.crop_t = side("top") / 100;
    l.crop_b = side("bottom") / 100;
  }
  const double base = FXTime(el.Attr("start"));
  const double rate = x.Fps;
  engine::Anim anim;
  if (const FXNode tr = el.Find("adjust-transform")) {
    if (const auto p = FXNumbers(tr.Attr("position"), 2); p && xFrom > 0) {
      l.x = (*p)[0] * xFrom;
      l.y = -(*p)[1] / 100;
    }
    if (const auto s = FXNumbers(tr.Attr("scale"), 2); s && (*s)[0] > 0) l.scale = (*s)[0];
    if (const auto r = FXNumber(tr.Attr("rotation"))) l.rot = -*r;
    for (FXNode p = tr.First(); p; p = p.Next()) {
      const std::string_view name = p.Attr("name");
      if (name == "scale") {
        setKeys(anim, "scale", FCPKeyed(p, base, rate, firstOfTwo));
      } else if (name == "position") {
        setKeys(anim, "x", FCPKeyed(p, base, rate, [&](std::string_view v) {
                  const auto n = firstOfTwo(v);
                  return n ? std::optional(*n * xFrom) : std::nullopt;
                }));
        setKeys(anim, "y", FCPKeyed(p, base, rate, [](std::string_view v) {
                  const auto n = secondOfTwo(v);
                  return n ? std::optional(*n / -100) : std::nullopt;
                }));
      } else if (name == "rotation") {
        setKeys(anim, "rot", FCPKeyed(p, base, rate, [](std::string_view v) {
                  const auto n = one(v);
                  return n ? std::optional(-*n) : std::nullopt;
                }));
      }
    }
  }
  for (FXNode p = blend.First(); p; p = p.Next())
    if (p.Attr("name") == "amount") setKeys(anim, "opacity", FCPKeyed(p, base, rate, one));
  if (!plain(l)) clip.layer = std::move(l);
  // Replaces only the names keyed here, so keys the clip already holds under other names survive.
  for (auto& [name, keys] : anim) clip.anim[name] = std::move(keys);
}

double FCPGain(const FXNode& el) {
  std::string a = textfmt::TrimSpace(el.Find("adjust-volume").Attr("amount"));
  // Only an exact "dB" is cut off, and the rest must read as a number by itself.
  if (a.ends_with("dB")) a.resize(a.size() - 2);
  return FXNumber(a).value_or(0);
}

}  // namespace tulvo::interchange
