/*
 * Checks the exact strings and fractions of the FCPXML text helpers, chiefly through tables of
 * input and expected output. The time cases cover rate selection and reduction separately, the
 * text cases cover escaping, shortening and colours, and the last test covers font names with and
 * without a face.
 */
#include "internal/interchange/fcpxml_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "internal/text/fonts.h"

namespace tulvo::interchange {
namespace {

// The two INT64 rows guard the 128-bit path: the largest count times 1001 overflows 64 bits, and
// the smallest has no positive 64-bit counterpart. Three frames at 29.97 start as 3003/30000 and
// reduce to 1001/10000.
TEST(FcpxmlTime, RationalReducesFramesAtTheRate) {
  const struct {
    int64_t frames;
    double rate;
    const char* want;
  } cases[] = {
      {0, 24, "0s"},
      {24, 24, "1s"},
      {1, 23.976, "1001/24000s"},
      {86400, 23.976, "18018/5s"},
      {24, 23.976, "1001/1000s"},
      {24, 25, "24/25s"},
      {24, 30, "4/5s"},
      {1, 12.5, "2/25s"},
      {-1, 25, "-1/25s"},
      {-48, 24, "-2s"},
      {3, 29.97, "1001/10000s"},
      {INT64_MAX, 23.976, "9232595408891630582807/24000s"},
      {INT64_MIN, 25, "-9223372036854775808/25s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Rational(c.frames, c.rate), c.want) << c.frames << "@" << c.rate;
}

// FrameDur does not reduce, so 12.5 stays 1000/12500 here while Rational turns it into 2/25 of a
// second. The exact quotient 24000/1001 is about 23.976024, which times 1000 rounds to 23976.
TEST(FcpxmlTime, FrameDurOfEachKindOfRate) {
  using D = std::pair<int64_t, int64_t>;
  const struct {
    double rate, fallback;
    D want;
  } cases[] = {
      {25, 0, {1, 25}},
      {23.976, 0, {1001, 24000}},
      {59.94, 0, {1001, 60000}},
      {119.88, 0, {1001, 120000}},
      {12.5, 0, {1000, 12500}},
      {24000.0 / 1001, 0, {1000, 23976}},  // not snapped: no NTSC ratio
      // No rate of its own: the timeline's.
      {0, 25, {1, 25}},
      {-3, 29.97, {1001, 30000}},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameDur(c.rate, c.fallback), c.want) << c.rate;
}

TEST(FcpxmlText, XMLEscKeepsTheDocumentWellFormed) {
  const struct {
    // Held as std::string because one input contains a NUL, where a plain C string would end. That
    // literal is split so that the b is not read as part of the hex escape, and its length of 5 is
    // given explicitly.
    std::string in, want;
  } cases[] = {
      {"a&b<c>d", "a&amp;b&lt;c&gt;d"},
      {"\"it's\"", "&#34;it&#39;s&#34;"},
      {"a\tb\nc\rd", "a&#x9;b&#xA;c&#xD;d"},
      {"é — 漢字 😀", "é — 漢字 😀"},
      {std::string("a\x01"
                   "b\0c",
                   5),
       "a\uFFFDb\uFFFDc"},
      {"bad \xff\xfe byte", "bad \uFFFD\uFFFD byte"},
      {"\xef\xbf\xbe", "\uFFFD"},              // U+FFFE is no XML character
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate is no UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(XMLEsc(c.in), c.want) << c.in;
}

TEST(FcpxmlText, ShortCollapsesSpaceAndCutsAfterForty) {
  const std::string fifty(50, 'x');
  EXPECT_EQ(Short(fifty), std::string(40, 'x') + "…");
  // Exactly forty is the boundary and gets no ellipsis.
  EXPECT_EQ(Short(std::string(40, 'y')), std::string(40, 'y'));
  EXPECT_EQ(Short("  Hello \n\t world  "), "Hello world");
  // Code points count, not bytes.
  std::string accents;
  for (int i = 0; i < 41; ++i) accents += "é";
  // Each é takes two bytes in UTF-8, so the first forty fill 80 bytes.
  EXPECT_EQ(Short(accents), accents.substr(0, 80) + "…");
}

// In the last row strtol would accept "-1" as a number, so only the digit check makes that part 0.
// The other two parts keep their values.
TEST(FcpxmlText, FCPColorTable) {
  const struct {
    const char *in, *want;
  } cases[] = {
      {"#ff8000", "1.000 0.502 0.000 1"},
      {"#FFFFFF", "1.000 1.000 1.000 1"},
      {"#fff", "1 1 1 1"},
      {"", "1 1 1 1"},
      {"#zz8000", "0.000 0.502 0.000 1"},
      {"#-18000", "0.000 0.502 0.000 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(FCPColor(c.in), c.want) << c.in;
}

// A failed lookup and a successful one holding a null reference are separate cases, and both must
// reach the fallback names.
TEST(FcpxmlFonts, NamesOfTheFaceAndTheFallback) {
  // No face at all: the names every reader of the format knows.
  const errs::Result<text::FaceRef> none = errs::Error("no face");
  EXPECT_EQ(FamilyOf(none), "Helvetica");
  EXPECT_EQ(StyleOf(none), "Regular");
  const errs::Result<text::FaceRef> null = text::FaceRef();
  EXPECT_EQ(FamilyOf(null), "Helvetica");
  EXPECT_EQ(StyleOf(null), "Regular");
  // An embedded face by its own name entries.
  auto bold = text::FaceOf("inter-bold", false);
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(bold.ok());
  EXPECT_EQ(FontFamily("inter-bold", false), (*bold)->family);
  EXPECT_EQ(FontStyle("inter-bold", false), (*bold)->style);
  EXPECT_NE(FontFamily("inter-bold", false), "Helvetica");
  // The id alone selects the bold face, even with the bold flag false.
  EXPECT_EQ(FontStyle("inter-bold", false), "Bold");
}

}  // namespace
}  // namespace tulvo::interchange
