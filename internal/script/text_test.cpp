/*
 * Tests the cutting of long output at its exact byte limits, with and without line breaks, and
 * then the small readers through tables of edge cases.
 */
#include "internal/script/text.h"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::script {
namespace {

// The text is exactly as long as the budget, the largest size that is returned unchanged.
TEST(Clip, ATextWithinTheBudgetIsWhole) {
  const std::string text(100, 'a');
  auto c = Clip(text, 100);
  EXPECT_FALSE(c.cut);
  EXPECT_EQ(c.text, text);
}

TEST(Clip, KeepsWholeLinesOfTheHeadAndTail) {
  // 10,000 lines of "line NNNNN\n", 11 bytes each.
  std::string text;
  // The 110,000 bytes are far over the budget of 6144, which splits into 2048 for the head and
  // 4096 for the tail.
  for (int i = 0; i < 10000; ++i) text += fmt::format("line {:05}\n", i);
  auto c = Clip(text, 6144);
  ASSERT_TRUE(c.cut);
  // 2048 bytes hold 186 whole lines; the last 4096 start inside a line, so
  // the tail starts at the next one: 372 whole lines.
  const std::string head = text.substr(0, 186 * 11);
  const std::string tail = text.substr(text.size() - 372 * 11);
  // 9442 lines: the line the tail's budget starts in is counted as cut, because its end goes with
  // the middle.
  const int cut = 10000 - 186 - 372;
  EXPECT_EQ(c.text,
            fmt::format("{}… {} lines cut (110000 bytes in all): the log has every line …\n{}",
                        head, cut, tail));
}

TEST(Clip, ALineWithoutBreaksIsCutBetweenCharacters) {
  // Two-byte characters: a cut at an odd byte would split one.
  std::string text;
  for (int i = 0; i < 500; ++i) text += "é";
  // The text has 1000 bytes. For 100 the head's 33 bytes shrink to 32, and the tail's start moves
  // from 933 to 934.
  for (size_t n : {7u, 100u, 301u, 999u}) {
    auto c = Clip(text, n);
    ASSERT_TRUE(c.cut) << n;
    EXPECT_TRUE(textfmt::ValidUTF8(c.text)) << n << ": " << c.text;
    // The extra 100 bytes leave room for the notice between the two parts, which is not counted in
    // the budget.
    EXPECT_LE(c.text.size(), n + 100) << n;
  }
}

TEST(TextReaders, LastLinesFirstLineParseFloat) {
  struct Lines {
    const char* text;
    int64_t n;
    const char* want;
  } last[] = {{"a\nb\nc\n\n", 2, "b\nc"}, {"a\nb", 5, "a\nb"}, {"a\nb", 0, ""},
              {"a\nb", -1, ""},           {"\n\n", 1, ""},     {"one", 1, "one"}};
  // Breaks at the end are dropped before counting, so "\n\n" has no line to return, and asking for
  // more lines than there are gives the whole text.
  for (const auto& c : last) EXPECT_EQ(LastLines(c.text, c.n), c.want) << c.text << " " << c.n;

  struct First {
    const char* text;
    const char* want;
  } first[] = {{" \n \t\n", "none"},
               {"", "none"},
               {"  hello\nworld", "hello"},
               {"\n\nsecond line\r\nthird", "second line"}};
  for (const auto& c : first) EXPECT_EQ(FirstLine(c.text, "none"), c.want) << c.text;

  auto ok = ParseFloat("2.5");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 2.5);
  ASSERT_TRUE(ParseFloat("-3e2"));
  EXPECT_EQ(*ParseFloat("-3e2"), -300);
  auto empty = ParseFloat("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "empty");
  // Valid JSON of another kind, such as a quoted number or a list, is refused just like broken
  // text; 1e400 is beyond the range of a double.
  for (const char* bad : {"abc", "\"2.5\"", "2.5x", "[1]", "1e400"})
    EXPECT_FALSE(ParseFloat(bad)) << bad;
}

}  // namespace
}  // namespace tulvo::script
