/*
 * Checks title looks and font lookup through the public functions, with real XML parsed for each
 * look. Each row of the first test goes through lookOf, which wraps its attributes and parameters
 * in a title element, and is then compared field by field. The second test relies on the embedded
 * fonts, and its last check on a font that the machine may not have.
 */
#include "internal/interchange/fcpxml_titles.h"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "internal/text/fonts_found.h"

namespace tulvo::interchange {
namespace {

Xtimeline frame(int64_t w, int64_t h) {
  Xtimeline x;
  x.Fps = 24;
  x.w = w;
  x.h = h;
  return x;
}

std::optional<engine::Title> lookOf(const std::string& style, const std::string& params,
                                    const Xtimeline& x) {
  // The second style definition is a decoy: its size of 99 would give about 0.092 on 1080 lines,
  // so rows without a fontSize, which expect 0.06, fail if it is read.
  const std::string xml = fmt::format(
      R"(<title>{}<text><text-style ref="ts1">Hi</text-style></text>)"
      R"(<text-style-def id="ts1"><text-style {}/></text-style-def>)"
      R"(<text-style-def id="ts2"><text-style fontSize="99"/></text-style-def></title>)",
      params, style);
  const auto doc = FXDocument::Parse(xml);
  EXPECT_TRUE(doc) << xml;
  // A failed parse gives none, which then stops the row loop at its ASSERT_TRUE.
  return doc ? fcpTitleLook(doc->Root(), x) : std::nullopt;
}

TEST(FcpxmlTitles, TextStyleAndPositionMakeTheLook) {
  const Xtimeline hd = frame(1920, 1080), square = frame(1000, 1000);
  const struct {
    const char* style;
    const char* params;
    // A reference, so the frames above must outlive the rows.
    const Xtimeline& x;
    // Fields a row does not name keep the defaults of engine::Title, so each row also checks that
    // nothing else was changed. On 1080 lines a size of 10 is about 0.009 and is raised to 0.02,
    // while 500 is about 0.46 and is cut to 0.3. In the row with two positions the second puts y
    // back to 0.5 and sets x to 0.5 + 480 / 1920 = 0.75.
    engine::Title want;
  } rows[] = {
      {R"(fontSize="54")", "", hd, {.size = 0.05, .y = 0.5}},
      {R"(fontSize="10")", "", hd, {.size = 0.02, .y = 0.5}},
      {R"(fontSize="500")", "", hd, {.size = 0.3, .y = 0.5}},
      {R"(fontSize="-5" fontColor="1 0.5 0 1")",
       "",
       hd,
       {.size = 0.06, .y = 0.5, .color = "#ff8000"}},
      {R"(fontColor="1 0.5 0")", "", hd, {.size = 0.06, .y = 0.5}},
      // Components beyond 0 to 1 are limited.
      {R"(fontColor="2 -1 0.5 1")", "", hd, {.size = 0.06, .y = 0.5, .color = "#ff0080"}},
      {R"(fontSize="100" kerning="10" lineSpacing="-10" strokeWidth="50" strokeColor="0 0 1 1")",
       "",
       square,
       {.size = 0.1,
        .y = 0.5,
        .tracking = 0.1,
        .leading = 0.9,
        .stroke = 0.4,
        .stroke_color = "#0000ff"}},
      {R"(strokeColor="0 0 1 1" strokeWidth="0")", "", hd, {.size = 0.06, .y = 0.5}},
      {R"(alignment="justified" bold="true")", "", hd, {.size = 0.06, .y = 0.5}},
      {R"(alignment="right" bold="1" font="montserrat" fontFace="BOLD")",
       "",
       hd,
       {.size = 0.06, .y = 0.5, .bold = true, .font = "montserrat-bold", .align = "right"}},
      {"",
       R"(<param name="Position" value="0 -450"/>)",
       hd,
       {.size = 0.06, .y = 0.5 + 450.0 / 1080}},
      {"",
       R"(<param name="Position" value="0 -450"/><param key="9999/1/100/101" value="480 0 extra"/>)",
       hd,
       {.size = 0.06, .y = 0.5, .x = 0.75}},
      {"",
       R"(<param name="Position" value="5000 5000"/><param name="Opacity" value="0 0"/>)",
       hd,
       {.size = 0.06, .y = 0, .x = 1}},
  };
  for (const auto& r : rows) {
    const auto got = lookOf(r.style, r.params, r.x);
    ASSERT_TRUE(got) << r.style << r.params;
    const auto near = [&](double a, double b, const char* what) {
      // Shares such as 450.0 / 1080 have no exact double, so these fields are compared with a
      // tolerance and the text and flag fields exactly.
      EXPECT_NEAR(a, b, 1e-9) << what << " of " << r.style << r.params;
    };
    near(got->size, r.want.size, "size");
    near(got->y, r.want.y, "y");
    near(got->x, r.want.x, "x");
    near(got->tracking, r.want.tracking, "tracking");
    near(got->leading, r.want.leading, "leading");
    near(got->stroke, r.want.stroke, "stroke");
    EXPECT_EQ(got->color, r.want.color) << r.style;
    EXPECT_EQ(got->stroke_color, r.want.stroke_color) << r.style;
    EXPECT_EQ(got->bold, r.want.bold) << r.style;
    EXPECT_EQ(got->font, r.want.font) << r.style;
    EXPECT_EQ(got->align, r.want.align) << r.style;
    // The look carries style and place only; the title's words, "Hi" here, must not end up in it.
    EXPECT_EQ(got->text, "");
  }
  // One side of 0 is enough to give no look, so each side is tried alone.
  EXPECT_FALSE(lookOf(R"(fontSize="54")", "", frame(1920, 0)));
  EXPECT_FALSE(lookOf(R"(fontSize="54")", "", frame(0, 1080)));
}

TEST(FcpxmlTitles, FontsResolveEmbeddedThenFoundThenAnyStyle) {
  // "Hairline" is a style no Montserrat face has, so the lookup falls back to the family's first
  // id. The empty family must give no font even with a style that many families have.
  const struct {
    const char* family;
    const char* style;
    const char* id;
  } rows[] = {
      {"Montserrat", "Bold", "montserrat-bold"},
      {"MONTSERRAT", "semibold", "montserrat-semibold"},
      {"Inter", "", "inter-bold"},  // the first id of that family in byte order
      {"Montserrat", "Hairline", "montserrat-black"},
      {"No Such Family", "", ""},
      {"", "Regular", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(FontOfFamily(r.family, r.style), r.id) << r.family;

  // Found fonts differ between machines, so the last check runs only where this face is listed;
  // the rows above have been checked by then in either case.
  bool dejavu = false;
  for (const text::FoundFont& f : text::ListFonts(false))
    dejavu = dejavu || (f.family == "DejaVu Sans" && f.style == "Bold");
  if (!dejavu) GTEST_SKIP() << "DejaVu Sans Bold is not installed";
  // The id of a found font has the "user:" prefix, which shows that the match came from the found
  // fonts and not the embedded ones.
  EXPECT_EQ(FontOfFamily("dejavu sans", "Bold"), "user:dejavu-sans-bold");
}

}  // namespace
}  // namespace tulvo::interchange
