/*
 * Applies the look part of a set command to a clip: fades, speed and freeze, dissolve, primary
 * grade, then the fields of a title. setLook runs the steps in that order and stops at the first
 * refusal, by when the earlier steps have already written to the clip. Speed and freeze reach
 * beyond the clip to its linked partners, and dissolve reads the clip before it. styleError turns
 * errors met in reading a title's style into messages that say which fields a style takes.
 */
#include "internal/engine/edit/look_fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/edit/title_style.h"
#include "internal/engine/eval/dissolve.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/json_fields.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

bool hasPicture(const Timeline& t, const Clip& c) {
  const Track* tr = track(t, c.track);
  return tr != nullptr && tr->kind == "video";
}

errs::Status fades(const Sources& sources, Clip& c, const Op& op) {
  // A fade not given keeps the clip's value and is checked with the new one: on 50 frames, an
  // existing fade out of 30 refuses a fade in of 25. The check runs even when the command gives no
  // fade.
  const int64_t in = op.fade_in.value_or(c.fade_in);
  const int64_t out = op.fade_out.value_or(c.fade_out);
  if (in < 0 || out < 0 || plus(in, out) > c.len)
    return fail("fades of {} and {} frames don't fit in {} ({} frames)", in, out,
                ClipName(sources, c), c.len);
  c.fade_in = in;
  c.fade_out = out;
  return {};
}

// A frozen clip shows one source frame; held_from keeps the in point it had
// before so that unfreezing can give it back.
void freezeClip(const Sources& sources, Clip& c, bool on, std::optional<int64_t> hold_at) {
  // The in point moves only when the freeze starts. On a clip already frozen hold_at is ignored;
  // otherwise held_from would be overwritten with a held frame and the in point of before lost.
  if (on && hold_at && !c.freeze) {
    const int64_t held = heldSource(c, *hold_at, sources);
    if (held != c.in) {
      c.held_from = c.in;
      c.in = held;
    }
  }
  if (!on) {
    // held_from is empty when the freeze did not move the in point, and then there is nothing to
    // give back.
    if (c.freeze && c.held_from) c.in = *c.held_from;
    c.held_from.reset();
  }
  c.freeze = on;
}

errs::Status speedAndFreeze(const Sources& sources, Timeline& t, Clip& c, const Op& op) {
  if (!op.speed && !op.freeze) return {};
  const std::string name = ClipName(sources, c);
  if (Made(c)) return fail("{} has no speed", name);
  if (op.speed) {
    const double v = *op.speed;
    // The negated comparison also refuses NaN. 0 passes, and 1 is stored as 0, so normal speed has
    // one stored form.
    if (!(std::fabs(v) <= 100) || (v != 0 && std::fabs(v) < 0.01))
      return fail("speed is 0.01 to 100 (below 0 plays backwards)");
    c.speed = v == 1 ? 0 : v;
  }
  // Taken before freezeClip can move c.in, because partners are recognised below by the in point
  // they shared with the clip.
  const int64_t oldIn = c.in;
  if (op.freeze) {
    std::optional<int64_t> hold_at;
    if (*op.freeze && op.hold_at) {
      if (*op.hold_at < 0 || *op.hold_at > c.len - 1)
        return fail("{} is {} frames long: the frame to hold is 0 to {}", name, c.len, c.len - 1);
      hold_at = op.hold_at;
    }
    freezeClip(sources, c, *op.freeze, hold_at);
  }
  // Runs after speed and freeze are set, since the span is taken from the clip as changed. Stills
  // and unknown sources are not held to a length.
  if (const Source* s = sources.find(c.src); s != nullptr && !s->still) {
    const int64_t span = Span(c);
    if (s->frames < plus(span, c.in))
      return fail("at that speed {} needs {} source frames from its in point, and {} has {}", name,
                  span, BinName(*s), s->frames - c.in);
  }
  for (size_t i : linkedPlaces(t, c.link)) {
    const Clip& q = t.clips[i];
    // A partner must share the source, the old in point and the length; a linked clip trimmed
    // differently keeps its own speed.
    if (&q == &c || q.src != c.src || q.in != oldIn || q.len != c.len) continue;
    Clip& p = t.clips.edit(i);
    p.speed = c.speed;
    p.freeze = c.freeze;
    p.in = c.in;
    p.held_from = c.held_from;
  }
  return {};
}

errs::Status dissolve(const Sources& sources, Timeline& t, Clip& c, const Op& op) {
  if (!op.dissolve) return {};
  const int64_t d = *op.dissolve;
  if (d < 0) return fail("a dissolve is 0 frames or more");
  if (d > 0) {
    const Clip* p = neighbour(t, c, false);
    if (p == nullptr)
      return fail("nothing cuts into {}: a dissolve needs a clip right before it (use a fade in)",
                  ClipName(sources, c));
    // overlap gets a copy with the asked length, so c keeps its old dissolve if the handles are
    // too short.
    Clip asked = c;
    asked.dissolve = d;
    const Overlap o = overlap(sources, p, asked);
    // The two sides count together: 5 and 3 frames make 8, enough for a dissolve of 8 but not of
    // 10.
    if (plus(o.before, o.after) < d)
      return fail(
          "a {}-frame dissolve needs {} frames of handles between {} ({} before its in point) and "
          "{} ({} after its out point)",
          d, d, ClipName(sources, c), room(sources, c).head, ClipName(sources, *p),
          room(sources, *p).tail);
  }
  c.dissolve = d;
  return {};
}

errs::Status primaries(const Sources& sources, const Timeline& t, Clip& c, const Op& op) {
  struct Primary {
    const char* key;
    const std::optional<double>& given;
    double Grade::*field;
    double bound;
  };
  const std::array<Primary, 5> all{{
      {"exposure", op.exposure, &Grade::exposure, 4},
      {"contrast", op.contrast, &Grade::contrast, 1},
      {"saturation", op.saturation, &Grade::saturation, 1},
      {"temp", op.temp, &Grade::temp, 1},
      {"tint", op.tint, &Grade::tint, 1},
  }};
  if (std::none_of(all.begin(), all.end(), [](const Primary& p) { return p.given.has_value(); }))
    return {};
  if (!hasPicture(t, c) || IsTitle(c))
    return fail("{} has no picture to grade", ClipName(sources, c));
  // An ungraded clip starts from the default Grade, and a result equal to that default is removed
  // again, so setting the values back leaves no grade record.
  Grade g = c.grade ? *c.grade : Grade{};
  for (const Primary& p : all) {
    if (!p.given) continue;
    const double v = *p.given;
    if (!(v >= -p.bound && v <= p.bound))
      return fail("{} is {} to {}", p.key, textfmt::ShortNumber(-p.bound),
                  textfmt::ShortNumber(p.bound));
    g.*p.field = v;
  }
  if (g == Grade{})
    c.grade.reset();
  else
    c.grade = std::move(g);
  return {};
}

// The copy written as JSON, the style's keys set over it, then read back
// key by key in byte order so the first bad key in that order is the one
// reported.
errs::Status mergeStyle(Title& copy, const std::map<std::string, nlohmann::json>& style) {
  auto merged = jsonform::parse(jsonform::toJSON(copy));
  if (!merged) return merged.error();
  for (const auto& [k, v] : style) (*merged)[k] = v;
  static const std::vector<std::string> keys = jsonFields<Title>();
  // Read into a new Title, so the caller's copy changes only after every key has passed.
  Title fresh;
  for (const auto& [k, v] : merged->items()) {
    if (std::find(keys.begin(), keys.end(), k) == keys.end())
      return fail("style: {}", styleError("unknown field \"" + k + "\""));
    if (auto s = jsonform::fromValue(nlohmann::json{{k, v}}, fresh); !s)
      return fail("style: {}", styleError(s.error().message()));
  }
  copy = std::move(fresh);
  return {};
}

errs::Status titleFields(const Sources& sources, Clip& c, const Op& op) {
  const bool fields =
      op.text || op.size || op.y || op.bold || op.band || !op.look.empty() || !op.style.empty();
  // Color alone on a clip that is not a title is passed over without a refusal; the other fields
  // refuse such a clip.
  if (!fields && (op.color.empty() || !IsTitle(c))) return {};
  if (!IsTitle(c)) return fail("{} is not a title", ClipName(sources, c));
  Title copy = *c.title;
  // Applied from broad to narrow: look, then style, then the single fields, so a size given beside
  // a style wins over the style's.
  if (!op.look.empty()) {
    const auto& looks = Looks();
    auto it = looks.find(op.look);
    if (it == looks.end()) {
      std::vector<std::string_view> names;
      for (const auto& [name, _] : looks) names.push_back(name);
      return fail("look is one of {}", fmt::join(names, ", "));
    }
    Title look = it->second;
    // A look replaces the whole Title, so the words and the fill the clip already has are carried
    // into it first.
    look.text = std::move(copy.text);
    look.fill = std::move(copy.fill);
    look.look = op.look;
    copy = std::move(look);
  }
  if (!op.style.empty())
    if (auto s = mergeStyle(copy, op.style); !s) return s;
  if (op.text) copy.text = textfmt::TrimSpace(*op.text);
  if (op.size) {
    if (!(*op.size >= 0.02 && *op.size <= 0.3))
      return fail("size is 0.02 to 0.3 of the picture's height");
    copy.size = *op.size;
  }
  if (op.y) {
    if (!(*op.y >= 0 && *op.y <= 1)) return fail("y is 0 (top) to 1 (bottom)");
    copy.y = *op.y;
  }
  if (!op.color.empty()) {
    if (!textfmt::hexColor(op.color)) return fail("color is #rrggbb");
    copy.color = op.color;
    std::transform(copy.color.begin(), copy.color.end(), copy.color.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  }
  if (op.bold) copy.bold = *op.bold;
  if (op.band) copy.band = *op.band;
  if (auto s = styleTitle(copy); !s) return s;
  // Stored last, once styleTitle has accepted the copy; a refusal before this point leaves the old
  // title in place.
  c.title = std::move(copy);
  return {};
}

}  // namespace

errs::Status setLook(const Sources& sources, Timeline& t, Clip& c, const Op& op) {
  if (auto s = fades(sources, c, op); !s) return s;
  if (auto s = speedAndFreeze(sources, t, c, op); !s) return s;
  if (auto s = dissolve(sources, t, c, op); !s) return s;
  if (auto s = primaries(sources, t, c, op); !s) return s;
  return titleFields(sources, c, op);
}

std::string styleError(std::string_view message) {
  if (message.starts_with("json: ")) message.remove_prefix(6);
  constexpr std::string_view unknown = "unknown field ";
  if (!message.starts_with(unknown)) return std::string(message);
  std::string_view key = message.substr(unknown.size());
  while (key.starts_with('"')) key.remove_prefix(1);
  while (key.ends_with('"')) key.remove_suffix(1);
  static const std::vector<std::string> titleKeys = jsonFields<Title>();
  static const std::vector<std::string> opKeys = jsonFields<Op>();
  const std::string list = fmt::format("{}", fmt::join(titleKeys, ", "));
  // With the quotes gone, a key such as clip is found among the command's fields and gets the hint
  // that it is misplaced; a key found there neither is reported as unknown.
  if (std::find(opKeys.begin(), opKeys.end(), key) != opKeys.end())
    return fmt::format(
        "{} is the command's own field, not the style's (put it beside style). style takes {}", key,
        list);
  return fmt::format(
      "unknown field {}; style takes {} (inspect what=ops finds faces, looks, ins and outs)",
      textfmt::Quote(key), list);
}

}  // namespace tulvo::engine
