/*
 * Compares digests with known SHA-1 values and checks that zero bytes count.
 */
#include "internal/textfmt/sha1.h"

#include <gtest/gtest.h>

namespace tulvo::textfmt {
namespace {

TEST(Sha1Hex, IsTheStandardDigestInLowerCaseHex) {
  EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The explicit length keeps the bytes after the zero, where a plain literal would end.
  EXPECT_EQ(Sha1Hex(std::string_view("a\0b", 3)), Sha1Hex(std::string("a\0b", 3)));
  EXPECT_NE(Sha1Hex(std::string_view("a\0b", 3)), Sha1Hex("a"));
}

}  // namespace
}  // namespace tulvo::textfmt
