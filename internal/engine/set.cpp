// The set command: the clip's own fields, then each group of field rules
// in its fixed order.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "internal/engine/apply.h"
#include "internal/engine/clip_making.h"
#include "internal/engine/clips.h"
#include "internal/engine/finish.h"
#include "internal/engine/primitives.h"
#include "internal/engine/timeline.h"

namespace tulvo::engine {
namespace {

// The first field the command gives whose rules the engine lacks, or
// empty. Ignoring it would drop what the caller asked for without a word.
std::string_view unchecked(const Op& o) {
  const std::array<std::pair<std::string_view, bool>, 33> fields{{
      {"motion", o.motion.has_value()},
      {"fade_in", o.fade_in.has_value()},
      {"fade_out", o.fade_out.has_value()},
      {"dissolve", o.dissolve.has_value()},
      {"speed", o.speed.has_value()},
      {"freeze", o.freeze.has_value()},
      {"hold_at", o.hold_at.has_value()},
      {"exposure", o.exposure.has_value()},
      {"contrast", o.contrast.has_value()},
      {"saturation", o.saturation.has_value()},
      {"temp", o.temp.has_value()},
      {"tint", o.tint.has_value()},
      {"look", !o.look.empty()},
      {"style", !o.style.empty()},
      {"text", o.text.has_value()},
      {"size", o.size.has_value()},
      {"y", o.y.has_value()},
      {"color", !o.color.empty()},
      {"bold", o.bold.has_value()},
      {"band", o.band.has_value()},
      {"opacity", o.opacity.has_value()},
      {"blend", !o.blend.empty()},
      {"scale", o.scale.has_value()},
      {"pos_x", o.pos_x.has_value()},
      {"pos_y", o.pos_y.has_value()},
      {"crop_l", o.crop_l.has_value()},
      {"crop_r", o.crop_r.has_value()},
      {"crop_t", o.crop_t.has_value()},
      {"crop_b", o.crop_b.has_value()},
      {"radius", o.radius.has_value()},
      {"tile", o.tile.has_value()},
      {"anim", !o.anim.empty()},
      {"fx", o.fx.has_value()},
  }};
  for (const auto& [name, given] : fields)
    if (given) return name;
  return {};
}

using FieldRules = errs::Status (*)(Ctx&, Clip&);

errs::Status finish(Ctx& x, Clip& c) { return setFinish(x.sources, x.t, c, x.op); }

// The groups of field rules, in the order set runs them; the look and
// layer rules belong before finish.
constexpr std::array<FieldRules, 1> kGroups{finish};

errs::Status setMedia(Ctx& x, Clip& c) {
  const std::string& key = x.op.media;
  const Source* s = x.sources.find(c.src);
  const bool found = s != nullptr && std::any_of(s->media.begin(), s->media.end(),
                                                 [&](const Media& m) { return m.key == key; });
  // A clip with no source at all (a title) is named as a clip: an empty
  // name would leave the sentence without a subject.
  if (!found)
    return fail("{} has no {}", c.src.empty() ? ClipName(x.sources, c) : BinName(x.sources, c.src),
                key);
  const Track* tr = track(x.t, c.track);
  if (tr == nullptr || tr->kind != "video")
    return fail("{} is a sound clip", ClipName(x.sources, c));
  c.media = key;
  return {};
}

}  // namespace

errs::Status cmdSet(Ctx& x) {
  auto got = get(x.t, x.op.clip);
  if (!got) return got.error();
  Clip& c = **got;
  if (auto s = writable(x.t, c.track); !s) return s;
  if (std::string_view name = unchecked(x.op); !name.empty())
    return fail("set can't change {} yet", name);
  if (!x.op.media.empty())
    if (auto s = setMedia(x, c); !s) return s;
  if (x.op.gain) {
    if (!(*x.op.gain >= -60 && *x.op.gain <= 24)) return fail("gain is -60 to +24 dB");
    c.gain = *x.op.gain;
  }
  if (x.op.off) c.off = *x.op.off;
  for (FieldRules rules : kGroups)
    if (auto s = rules(x, c); !s) return s;
  return {};
}

}  // namespace tulvo::engine
