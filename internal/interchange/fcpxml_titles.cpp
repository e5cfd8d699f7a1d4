/*
 * Turns pixel sizes and places of a title element into fractions that do not depend on the frame's
 * size, and font names into ids. fcpTitleLook starts from defaults, lays the first style
 * definition over them, then the position parameters. An attribute that is missing or unreadable
 * leaves its default, so one bad value does not lose the whole look.
 */
#include "internal/interchange/fcpxml_titles.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/engine/model/vocab.h"
#include "internal/interchange/fcpxml_text.h"
#include "internal/interchange/fcpxml_time.h"
#include "internal/text/fonts_found.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

bool same(std::string_view a, std::string_view b) { return textfmt::Lower(a) == textfmt::Lower(b); }

// Components outside 0 to 1 are limited so that each stays two digits.
std::optional<std::string> colour(std::string_view text) {
  // The fourth component must be there but is not used. A component of 0.5 gives 0.5 * 255 + 0.5 =
  // 128, written as 80.
  const auto c = FXNumbers(text, 4);
  if (!c) return std::nullopt;
  const auto byte = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
  return fmt::format("#{:02x}{:02x}{:02x}", byte((*c)[0]), byte((*c)[1]), byte((*c)[2]));
}

}  // namespace

std::string FontOfFamily(std::string_view family, std::string_view style) {
  // No family asked for matches none, not a face whose name is empty.
  if (family.empty()) return "";
  const auto& ids = engine::Fonts();  // ordered by id
  // With several matches the lowest id wins, which keeps the answer the same from run to run.
  for (const auto& [id, doc] : ids)
    if (same(FontFamily(id, false), family) && (style.empty() || same(FontStyle(id, false), style)))
      return id;
  for (const text::FoundFont& f : text::ListFonts(false))
    if (same(f.family, family) && (style.empty() || same(f.style, style))) return f.id;
  // Reached with a style that no face has; an empty style would have matched this family in the
  // first loop.
  for (const auto& [id, doc] : ids)
    if (same(FontFamily(id, false), family)) return id;
  return "";
}

std::optional<engine::Title> fcpTitleLook(const FXNode& title, const Xtimeline& x) {
  if (x.w <= 0 || x.h <= 0) return std::nullopt;
  const double W = static_cast<double>(x.w), H = static_cast<double>(x.h);
  engine::Title t;
  t.size = 0.06;
  t.y = 0.5;
  const FXNode def = title.Find("text-style-def");
  if (const FXNode s = def.Find("text-style")) {
    t.font = FontOfFamily(s.Attr("font"), s.Attr("fontFace"));
    // Size is a share of the frame's height: 54 on 1080 lines is 0.05.
    if (const auto v = FXNumber(s.Attr("fontSize")); v && *v > 0)
      t.size = std::clamp(*v / H, 0.02, 0.3);
    if (auto c = colour(s.Attr("fontColor"))) t.color = std::move(*c);
    t.bold = s.Attr("bold") == "1";
    if (const std::string_view a = s.Attr("alignment");
        a == "left" || a == "right" || a == "center")
      t.align = a;
    // Kerning, stroke and line spacing are shares of the text size after its limits, so this must
    // follow the size. The lower limit also keeps the divisor above 0.
    const double px = t.size * H;
    if (const auto v = FXNumber(s.Attr("kerning"))) t.tracking = std::clamp(*v / px, -0.2, 1.0);
    if (const auto v = FXNumber(s.Attr("strokeWidth")); v && *v > 0) {
      t.stroke = std::min(*v / px, 0.4);
      if (auto c = colour(s.Attr("strokeColor"))) t.stroke_color = std::move(*c);
    }
    // Line spacing is extra space on top of a normal line: -10 at 100 pixels gives 0.9.
    if (const auto v = FXNumber(s.Attr("lineSpacing")); v && *v != 0)
      t.leading = std::clamp(1 + *v / px, 0.5, 3.0);
  }
  for (FXNode p = title.First(); p; p = p.Next()) {
    if (p.Name() != "param") continue;
    const std::string_view key = p.Attr("key");
    // The parameter is known by its name or by the end of its key, whatever number the key starts
    // with.
    if (p.Attr("name") != "Position" && !(key.size() >= 10 && key.ends_with("/1/100/101")))
      continue;
    const auto v = FXNumbers(p.Attr("value"), 2);
    if (!v) continue;
    // Position counts upwards from the frame's centre and y counts downwards, hence the minus:
    // -450 on 1080 lines gives about 0.917. A later position replaces this one.
    t.y = std::clamp(0.5 - (*v)[1] / H, 0.0, 1.0);
    // An offset of 0 writes nothing, so x keeps its default or what an earlier position set.
    if ((*v)[0] != 0) t.x = std::clamp(0.5 + (*v)[0] / W, 0.0, 1.0);
  }
  return t;
}

}  // namespace tulvo::interchange
