/*
 * Checks both base64 forms by round trips, fixed values and inputs that must be refused.
 */
#include "internal/textfmt/base64.h"

#include <gtest/gtest.h>

namespace tulvo::textfmt {
namespace {

TEST(Base64, RoundTripsEveryPaddingAndRefusesAllButTheStrictForm) {
  // Lengths 0 to 4 cover no padding, "==" and "=".
  for (std::string bytes : {"", "a", "ab", "abc", "abcd", "\xff\xd8\xff\xe0"}) {
    SCOPED_TRACE(bytes);
    auto back = FromBase64(Base64(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
  }
  EXPECT_EQ(Base64("ab"), "YWI=");
  // "_9j-4A==" has a valid length and padding, so only its URL-safe letters can get it refused.
  for (std::string_view bad : {"YWI", "Y=WI", "_9j-4A==", "Y===", " YWI=", "YWI=\n", "YW I="})
    EXPECT_FALSE(FromBase64(bad)) << bad;
}

TEST(Base64, URLFormIsUnpaddedAndOnlyItsOwnAlphabet) {
  for (std::string bytes : {"", "a", "ab", "abc", "\xfb\xff\xbf"}) {
    std::string url = Base64URL(bytes);
    EXPECT_EQ(url.find_first_of("+/="), std::string::npos) << url;
    auto back = FromBase64URL(url);
    ASSERT_TRUE(back) << url;
    EXPECT_EQ(*back, bytes);
  }
  // These bytes are the 6-bit values 62, 63, 62, 63, so both swapped letters are exercised.
  EXPECT_EQ(FromBase64URL("-_-_"), std::string("\xfb\xff\xbf"));
  for (std::string_view bad : {"YWI=", "+/+/", "YW I", "Y", "YWJjZ", "YW\n"})
    EXPECT_FALSE(FromBase64URL(bad)) << bad;
}

}  // namespace
}  // namespace tulvo::textfmt
