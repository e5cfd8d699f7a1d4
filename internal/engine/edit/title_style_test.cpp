/*
 * Checks the title style rules by taking a title that passes, editing one or two fields and
 * calling styleTitle on it. Accepted edits sit on the ends of the ranges and refused ones mostly
 * just past them, with the exact message expected. Both tables also compare the record before and
 * after the call, which pins that a refusal changes nothing and that success touches only the case
 * of the colours.
 */
#include "internal/engine/edit/title_style.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tulvo::engine {
namespace {

// The smallest title the tests rely on. The size has to be given, because 0 is out of its range
// and would be refused in every case.
Title plainTitle() { return Title{.text = "Hello", .size = 0.06, .y = 0.5}; }

UnitMove unitMove(std::string prop, int64_t stagger, std::vector<Key> keys) {
  UnitMove m;
  m.prop = std::move(prop);
  m.stagger = stagger;
  m.keys = std::move(keys);
  return m;
}

TEST(StyleTitle, AcceptsFieldsAtTheirBounds) {
  // Edits with two assignments joined by a comma set fields that need each other, such as a hollow
  // color with its stroke or fill_to with fill, or save a case by testing two bounds at once.
  const std::vector<std::function<void(Title&)>> edits = {
      [](Title& t) { t.font = "user:"; },
      [](Title& t) { t.font = "user:My Face Bold"; },
      [](Title& t) { t.font = FontIDs().front(); },
      [](Title& t) { t.align = "center"; },
      [](Title& t) { t.in = "drop"; },
      [](Title& t) { t.out = "blur"; },
      [](Title& t) { t.by = "char"; },
      [](Title& t) { t.emphasis = "float"; },
      [](Title& t) { t.box = "block"; },
      [](Title& t) { t.color = "none", t.stroke = 0.05; },
      [](Title& t) { t.fill = "#000000", t.fill_to = "#ffffff"; },
      [](Title& t) { t.size = 0.02; },
      [](Title& t) { t.size = 0.3; },
      [](Title& t) { t.x = 1, t.y = 0; },
      [](Title& t) { t.width = 0.05; },
      [](Title& t) { t.stroke = 0.4; },
      [](Title& t) { t.shadow = 1, t.glow = 1, t.box_opacity = 1; },
      [](Title& t) { t.tracking = -0.2; },
      [](Title& t) { t.leading = 3; },
      [](Title& t) { t.box_radius = 2, t.box_pad = 2; },
      [](Title& t) { t.in_len = 240, t.out_len = 0; },
      [](Title& t) { t.stagger = 60; },
      [](Title& t) { t.text = "", t.fill = "#102030"; },
      [](Title& t) {
        t.path = {{0, 0}, {1, 1}};
      },
      [](Title& t) {
        t.per = {unitMove("rot", 0, {Key{0, 10, ""}})};
      },
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    Title t = plainTitle();
    edits[i](t);
    // Taken after the edit, so the comparison shows what styleTitle itself did. It can demand full
    // equality only because the colours used in these edits are in lower case already; one in
    // capitals would be rewritten and fail the case.
    const Title before = t;
    auto s = styleTitle(t);
    EXPECT_TRUE(s) << i << ": " << s.error().message();
    EXPECT_EQ(t, before) << i;
  }
}

// Most cases break one rule. Two break a pair, to pin the order: align "middle" with size 0 must
// answer about align, and empty text with stagger 99 must answer about stagger, since the ranges
// are tested before the text.
TEST(StyleTitle, RefusesTheFirstBrokenRule) {
  struct Case {
    std::function<void(Title&)> edit;
    std::string want;
  };
  const Case cases[] = {
      {[](Title& t) { t.align = "Left"; }, "align is left, center or right"},
      {[](Title& t) { t.align = "middle", t.size = 0; }, "align is left, center or right"},
      {[](Title& t) { t.in = "zoom"; },
       "in is one of fade, pop, slam, rise, slide_up, slide_down, slide_left, "
       "slide_right, "
       "typewriter, flicker, blur, drop"},
      {[](Title& t) { t.out = "rise"; },
       "out is one of fade, pop, zoom, slide_up, slide_down, slide_left, "
       "slide_right, blur"},
      {[](Title& t) { t.by = "letter"; }, "by is all, line, word or char"},
      {[](Title& t) { t.emphasis = "wobble"; }, "emphasis is one of none, pulse, shake, float"},
      {[](Title& t) { t.box = "round"; }, "box is line, word or block"},
      {[](Title& t) { t.color = "none"; }, "hollow letters (color none) need a stroke"},
      {[](Title& t) { t.color = "white"; }, "colours are #rrggbb (color may also be none)"},
      {[](Title& t) { t.box_color = "none"; }, "colours are #rrggbb (color may also be none)"},
      {[](Title& t) { t.fill_to = "#ffffff"; }, "fill_to needs fill, the colour it starts from"},
      {[](Title& t) { t.size = 0; }, "size is 0.02 to 0.3 of the picture's height"},
      {[](Title& t) { t.x = 1.01; }, "x and y are 0 to 1"},
      {[](Title& t) { t.width = 0.04; }, "width is 0.05 to 1 of the frame"},
      {[](Title& t) { t.stroke = 0.41; }, "stroke is 0 to 0.4 of the size"},
      {[](Title& t) { t.glow = -0.1; }, "shadow and glow are 0 to 1"},
      {[](Title& t) { t.box_opacity = 2; }, "box_opacity is 0 to 1"},
      {[](Title& t) { t.tracking = -0.3; }, "tracking is -0.2 to 1 em"},
      {[](Title& t) { t.leading = 0.5; }, "leading is 0.6 to 3"},
      {[](Title& t) { t.box_pad = 2.5; }, "box_radius and box_pad are 0 to 2 of the size"},
      {[](Title& t) { t.in_len = 241; }, "in_len and out_len are 0 to 240 frames"},
      {[](Title& t) { t.out_len = -1; }, "in_len and out_len are 0 to 240 frames"},
      {[](Title& t) { t.stagger = 61; }, "stagger is 0 to 60 frames"},
      {[](Title& t) { t.text = " \t\n"; }, "a title needs text, or a fill colour for a solid"},
      {[](Title& t) { t.text = "", t.stagger = 99; }, "stagger is 0 to 60 frames"},
      {[](Title& t) {
         t.path = {{0.5, 0.5}};
       },
       "a title's path needs two points or more"},
      {[](Title& t) {
         t.per = {unitMove("blur", 0, {Key{0, 1, ""}})};
       },
       "per moves x, y, scale, rot or opacity"},
      {[](Title& t) { t.per = {unitMove("x", 0, {})}; },
       "per needs keys, and a stagger of 0 or more"},
      {[](Title& t) {
         t.per = {unitMove("x", -1, {Key{0, 1, ""}})};
       },
       "per needs keys, and a stagger of 0 or more"},
  };
  for (const Case& k : cases) {
    Title t = plainTitle();
    // A valid colour in capitals. If the colours were lower-cased before the last rule was tested,
    // this one would come back as "#abcdef" and the comparison below would fail.
    t.color = "#ABCDEF";
    k.edit(t);
    const Title before = t;
    auto s = styleTitle(t);
    // Ends the test at the first case that passes, because the next line needs an error to read.
    ASSERT_FALSE(s) << k.want;
    EXPECT_EQ(s.error().message(), k.want);
    EXPECT_EQ(t, before) << k.want;
  }
}

TEST(StyleTitle, ANumberThatIsNotANumberFailsItsRange) {
  Title t = plainTitle();
  // NaN is neither below nor above a bound, so a range test written as "refuse if too low or too
  // high" would let it through. The rule asks instead whether the value lies inside, and NaN does
  // not.
  t.tracking = std::nan("");
  auto s = styleTitle(t);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "tracking is -0.2 to 1 em");
}

TEST(StyleTitle, FontsAreBuiltInIdsOrUserFaces) {
  const std::vector<std::string> ids = FontIDs();
  // Pins the number of built-in fonts, so adding or removing one means changing this line.
  EXPECT_EQ(ids.size(), 28u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  std::string list;
  // Joins the ids just as the message does, with a comma and a space between them, so the expected
  // text follows the font table.
  for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
  // The prefix must be "user:" exactly: a capital U or a missing colon makes the name an unknown
  // built-in id.
  for (std::string_view bad : {"User:Face", "Helvetica", "user"}) {
    Title t = plainTitle();
    t.font = bad;
    auto s = styleTitle(t);
    ASSERT_FALSE(s) << bad;
    EXPECT_EQ(s.error().message(),
              "font is one of " + list + ", or user: and a name from inspect what=fonts");
  }
}

TEST(StyleTitle, LowerCasesEveryColour) {
  Title t = plainTitle();
  // All eight colour fields hold capitals, so a field left out of the loop in styleTitle shows up
  // here. A colour field added to Title belongs in both places.
  t.color = "#FFFFFF";
  t.stroke_color = "#AbCdEf";
  t.shadow_color = "#0A0B0C";
  t.glow_color = "#FFE14D";
  t.box_color = "#ABCDEF";
  t.highlight = "#FF00AA";
  t.fill = "#00FF00";
  t.fill_to = "#0000FF";
  // Guards against lower-casing more than the colours: the title's own words must keep their
  // capitals.
  t.text = "Keep CASE";
  ASSERT_TRUE(styleTitle(t));
  EXPECT_EQ(t.color, "#ffffff");
  EXPECT_EQ(t.stroke_color, "#abcdef");
  EXPECT_EQ(t.shadow_color, "#0a0b0c");
  EXPECT_EQ(t.glow_color, "#ffe14d");
  EXPECT_EQ(t.box_color, "#abcdef");
  EXPECT_EQ(t.highlight, "#ff00aa");
  EXPECT_EQ(t.fill, "#00ff00");
  EXPECT_EQ(t.fill_to, "#0000ff");
  EXPECT_EQ(t.text, "Keep CASE");
}

}  // namespace
}  // namespace tulvo::engine
