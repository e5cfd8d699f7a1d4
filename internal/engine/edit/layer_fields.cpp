/*
 * Checks and stores the picture-layer part of a set command, and checks the composition record of
 * a motion clip. setLayer first settles whether the clip's track allows what is asked, then stores
 * effects, keys and layer fields in that order, stopping at the first refusal. The number fields
 * share one table of bounds, which serves both to tell whether the command touches the layer and
 * to validate the values. checkMotion stands apart: it reads the timeline to resolve the
 * composition's inputs and edits just the record it is given.
 */
#include "internal/engine/edit/layer_fields.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/ranges.h>
#include <re2/re2.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/key_lists.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// given refers into the Op, so a Bounded must not outlive the command it was built from.
struct Bounded {
  const char* key;
  const std::optional<double>& given;
  double Layer::*field;
  double lowest;
  double highest;
};

// The layer's numbers in the order their refusals are reported.
std::array<Bounded, 9> bounded(const Op& op) {
  return {{
      {"opacity", op.opacity, &Layer::opacity, 0, 1},
      {"scale", op.scale, &Layer::scale, 0.01, 20},
      {"pos_x", op.pos_x, &Layer::x, -4, 4},
      {"pos_y", op.pos_y, &Layer::y, -4, 4},
      {"crop_l", op.crop_l, &Layer::crop_l, 0, 1},
      {"crop_r", op.crop_r, &Layer::crop_r, 0, 1},
      {"crop_t", op.crop_t, &Layer::crop_t, 0, 1},
      {"crop_b", op.crop_b, &Layer::crop_b, 0, 1},
      {"radius", op.radius, &Layer::radius, 0, 0.5},
  }};
}

bool carriesLayer(const Op& op) {
  const auto all = bounded(op);
  return !op.blend.empty() || op.tile.has_value() ||
         std::any_of(all.begin(), all.end(), [](const Bounded& b) { return b.given.has_value(); });
}

errs::Status layerFields(Clip& c, const Op& op) {
  // The work is done on a copy, so a refusal further down leaves the clip's layer as it was.
  Layer l = LayerOf(c);
  for (const Bounded& b : bounded(op)) {
    if (!b.given) continue;
    const double v = *b.given;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(v >= b.lowest && v <= b.highest))
      return fail("{} is {} to {}", b.key, textfmt::ShortNumber(b.lowest),
                  textfmt::ShortNumber(b.highest));
    l.*b.field = v;
  }
  // The sums mix the crops just given with those the clip already had: 0.5 left and 0.5 right make
  // 1 and are refused, 0.4 and 0.5 pass.
  if (l.crop_l + l.crop_r >= 1 || l.crop_t + l.crop_b >= 1)
    return fail("the crops leave nothing of the picture");
  if (op.tile) l.tile = *op.tile;
  if (!op.blend.empty()) {
    if (std::find(Blends.begin(), Blends.end(), op.blend) == Blends.end())
      return fail("blend is one of {}", fmt::join(Blends, ", "));
    l.blend = op.blend;
  }
  // Normal is stored as empty before the test for a plain layer, so a clip has one form for having
  // no layer.
  if (l.blend == "normal") l.blend.clear();
  if (Plain(&l))
    c.layer.reset();
  else
    c.layer = std::move(l);
  return {};
}

errs::Status checkInput(const Timeline& t, const std::string& name, const std::string& value) {
  constexpr std::string_view media = "media:";
  // Any text after the prefix passes; the source id is not looked up here.
  if (value.starts_with(media)) {
    if (value.size() == media.size())
      return fail("the input {} names no source (media:<source id>)", name);
    return {};
  }
  const Clip* c = clip(t, value);
  if (c == nullptr) return fail("the input {} names no clip ({})", name, value);
  if (IsMotion(*c))
    return fail("the input {} is a motion clip: inputs are pictures from sources or titles", name);
  if (IsAdjustment(*c))
    return fail("the input {} is an adjustment layer: inputs are pictures from sources or titles",
                name);
  const Track* tr = track(t, c->track);
  if (tr == nullptr || tr->kind != "video") return fail("the input {} is a sound clip", name);
  return {};
}

}  // namespace

errs::Status setLayer(const Timeline& t, Clip& c, const Op& op) {
  const bool layer = carriesLayer(op);
  if (!layer && op.anim.empty() && !op.fx) return {};
  // Named as a clip with no source known, the way the layer refusals read.
  const std::string name = ClipName(Sources{}, c);
  const Track* tr = track(t, c.track);
  // On sound, a command with keys alone goes this way; layer fields or fx, even an empty fx list,
  // fall through to the picture refusal.
  if (tr != nullptr && tr->kind == "audio" && !layer && !op.fx) {
    for (const auto& [value, _] : op.anim)
      if (value != "gain" && value != "pan" && value != "speed")
        return fail("{} has no picture: on sound, keys move gain, pan and speed", name);
    return setKeys(c, op.anim);
  }
  if (tr == nullptr || tr->kind != "video") return fail("{} has no picture", name);
  if (op.fx)
    if (auto s = setFX(c, *op.fx); !s) return s;
  if (!op.anim.empty())
    if (auto s = setKeys(c, op.anim); !s) return s;
  if (!layer) return {};
  return layerFields(c, op);
}

errs::Status checkMotion(const Timeline& t, Motion* m) {
  if (m == nullptr || m->name.empty())
    return fail(
        "a motion clip needs its composition (motion.name, a folder in the project's Motion "
        "folder)");
  // Two dots in a row are a separate rule beside the pattern: a..b is refused while 2.1 passes.
  if (!RE2::FullMatch(m->name, motionName()) || m->name.find("..") != std::string::npos)
    return fail("a composition's name is letters, digits, spaces, dots, dashes and underscores: {}",
                textfmt::Quote(m->name));
  if (!m->size.empty() &&
      std::find(MotionSizes.begin(), MotionSizes.end(), m->size) == MotionSizes.end())
    return fail("size is 1080p or 4k");
  if (m->seed < 0) return fail("seed is 0 or more");
  // Changes the caller's record before the aspect and input checks, which can still refuse.
  std::erase_if(m->keys, [](const auto& entry) { return entry.second.empty(); });
  if (!m->aspect.empty() && AspectRatio(m->aspect) == 0)
    return fail("aspect is one of {} (none: the timeline's)", fmt::join(Aspects, ", "));
  for (const auto& [name, value] : m->inputs)
    if (auto s = checkInput(t, name, value); !s) return s;
  return {};
}

}  // namespace tulvo::engine
