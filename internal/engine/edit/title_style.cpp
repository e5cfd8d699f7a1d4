// The title rules in their fixed order: names first, then colours, then
// ranges, then text, path and per-unit moves.
#include "internal/engine/edit/title_style.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "internal/engine/edit/apply.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

template <class List>
bool listed(const List& names, std::string_view s) {
  return std::find(names.begin(), names.end(), s) != names.end();
}

// Both ends included; NaN fails.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// An empty string means the colour is not set and passes.
bool colour(std::string_view s) { return s.empty() || textfmt::hexColor(s); }

// The first rule of the table that the record breaks; none when it keeps
// them all.
std::optional<errs::Error> firstBroken(const Title& t) {
  // After "user:" any name passes, even none, as the name is not looked up here.
  if (!t.font.empty() && !Fonts().contains(t.font) && !t.font.starts_with("user:"))
    return fail("font is one of {}, or {} and a name from inspect what=fonts",
                fmt::join(FontIDs(), ", "), "user:");
  if (!listed(std::array<std::string_view, 4>{"", "left", "center", "right"}, t.align))
    return fail("align is left, center or right");
  if (!t.in.empty() && !listed(TitleIns, t.in))
    return fail("in is one of {}", fmt::join(TitleIns, ", "));
  if (!t.out.empty() && !listed(TitleOuts, t.out))
    return fail("out is one of {}", fmt::join(TitleOuts, ", "));
  if (!listed(std::array<std::string_view, 5>{"", "all", "line", "word", "char"}, t.by))
    return fail("by is all, line, word or char");
  if (!t.emphasis.empty() && !listed(Emphases, t.emphasis))
    return fail("emphasis is one of {}", fmt::join(Emphases, ", "));
  if (!listed(Boxes, t.box)) return fail("box is line, word or block");
  // Comes before the colour test so that hollow letters get their own message. The negated
  // comparison also refuses a stroke that is NaN.
  if (t.color == "none" && !(t.stroke > 0))
    return fail("hollow letters (color none) need a stroke");
  // Only color may be "none"; the other seven must be empty or a hex colour.
  if (!(colour(t.color) || t.color == "none") || !colour(t.stroke_color) ||
      !colour(t.shadow_color) || !colour(t.glow_color) || !colour(t.box_color) ||
      !colour(t.highlight) || !colour(t.fill) || !colour(t.fill_to))
    return fail("colours are #rrggbb (color may also be none)");
  if (!t.fill_to.empty() && t.fill.empty())
    return fail("fill_to needs fill, the colour it starts from");
  // Zero is no way out here: a size left at 0 is refused, so the caller has to fill it in before
  // the check.
  if (!within(t.size, 0.02, 0.3)) return fail("size is 0.02 to 0.3 of the picture's height");
  if (!within(t.y, 0, 1) || !within(t.x, 0, 1)) return fail("x and y are 0 to 1");
  // Zero counts as not set and skips the range, as it does for leading below. 0 passes, 0.04 is
  // refused and 0.05 passes.
  if (t.width != 0 && !within(t.width, 0.05, 1)) return fail("width is 0.05 to 1 of the frame");
  if (!within(t.stroke, 0, 0.4)) return fail("stroke is 0 to 0.4 of the size");
  if (!within(t.shadow, 0, 1) || !within(t.glow, 0, 1)) return fail("shadow and glow are 0 to 1");
  if (!within(t.box_opacity, 0, 1)) return fail("box_opacity is 0 to 1");
  if (!within(t.tracking, -0.2, 1)) return fail("tracking is -0.2 to 1 em");
  if (t.leading != 0 && !within(t.leading, 0.6, 3)) return fail("leading is 0.6 to 3");
  if (!within(t.box_radius, 0, 2) || !within(t.box_pad, 0, 2))
    return fail("box_radius and box_pad are 0 to 2 of the size");
  if (t.in_len < 0 || t.in_len > 240 || t.out_len < 0 || t.out_len > 240)
    return fail("in_len and out_len are 0 to 240 frames");
  if (t.stagger < 0 || t.stagger > 60) return fail("stagger is 0 to 60 frames");
  return std::nullopt;
}

void lower(std::string& s) {
  // The character goes in as unsigned char because tolower is undefined for negative values, which
  // a plain char may hold.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
}

}  // namespace

std::vector<std::string> FontIDs() {
  std::vector<std::string> ids;
  for (const auto& [id, doc] : Fonts()) ids.push_back(id);
  return ids;  // the table's order is byte order already
}

errs::Status styleTitle(Title& t) {
  // The record is still untouched at this point, and nothing below writes to it before the last
  // refusal is past.
  if (auto broken = firstBroken(t)) return *broken;
  // Text of nothing but white space counts as empty. Such a title passes only with a fill, which
  // makes it a solid.
  if (textfmt::TrimSpace(t.text).empty() && t.fill.empty())
    return fail("a title needs text, or a fill colour for a solid");
  // No points at all means no path and is fine; a single point gives nothing to move between.
  if (t.path.size() == 1) return fail("a title's path needs two points or more");
  for (const UnitMove& m : t.per) {
    if (!listed(std::array<std::string_view, 5>{"x", "y", "scale", "rot", "opacity"}, m.prop))
      return fail("per moves x, y, scale, rot or opacity");
    // The keys are only tested for being there; their frames and values are not looked at.
    if (m.keys.empty() || m.stagger < 0) return fail("per needs keys, and a stagger of 0 or more");
  }
  // Done last, so a refused record keeps its colours as written. "#ABCDEF" becomes "#abcdef",
  // while "none" was matched in lower case already and does not change.
  for (std::string* s : {&t.color, &t.stroke_color, &t.shadow_color, &t.glow_color, &t.box_color,
                         &t.highlight, &t.fill, &t.fill_to})
    lower(*s);
  return {};
}

}  // namespace tulvo::engine
