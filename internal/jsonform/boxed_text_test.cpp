/*
 * Checks that BoxedText reads, compares and prints as a string, and that its copies share nothing.
 */
#include "internal/jsonform/boxed_text.h"

#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tulvo::jsonform {
namespace {

static_assert(sizeof(BoxedText) == sizeof(void*));

// Passing a BoxedText to these two compiles only through its implicit conversions.
std::string_view asView(std::string_view s) { return s; }
const std::string& asString(const std::string& s) { return s; }

TEST(BoxedText, ReadsAndComparesAsAStringAndHoldsNothingWhenEmpty) {
  BoxedText t;
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t, "");
  EXPECT_EQ(asString(t), "");
  EXPECT_STREQ(t.c_str(), "");

  t = "hflip";
  EXPECT_EQ(t, "hflip");
  // With the string on the left, the comparison relies on C++20 trying operator== with its
  // operands swapped.
  EXPECT_EQ(std::string("hflip"), t);
  EXPECT_NE(t, "hfli");
  EXPECT_EQ(t.size(), 5u);
  EXPECT_EQ(asView(t), "hflip");
  std::ostringstream out;
  out << t;
  EXPECT_EQ(out.str(), "hflip");

  t += ",null";
  EXPECT_EQ(t, "hflip,null");
  t.assign("");
  EXPECT_TRUE(t.empty());
  // The text has no box at this point, so += has to make one through assign.
  t += "x";
  EXPECT_EQ(t, "x");
  t = std::string();
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(BoxedText(""), BoxedText());
}

TEST(BoxedText, CopiesAreDeep) {
  BoxedText a = std::string(40, 'a');  // past the string's own room
  BoxedText b = a;
  EXPECT_EQ(a, b);
  b += "b";
  EXPECT_EQ(a, std::string(40, 'a')) << "the write reached the text it was copied from";
  EXPECT_NE(a, b);
  b = a;
  // Clearing frees the box of a alone; b got its own in the assignment.
  a.clear();
  EXPECT_EQ(b, std::string(40, 'a'));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tulvo::jsonform
