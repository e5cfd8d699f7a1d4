/*
 * Checks both name functions against literal inputs and results.
 */
#include "internal/textfmt/ascii_name.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::textfmt {
namespace {

TEST(AsciiName, OneReplacementForEachCharacter) {
  // "é" takes two bytes and "雪" three, yet each must give a single underscore; \xff is a byte that
  // starts no sequence.
  for (auto [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"Cut · 2026-12-27 at 10.00.00 · h264.mp4", "Cut - 2026-12-27 at 10.00.00 - h264.mp4"},
           {"Café \"final\".mov", "Caf_ _final_.mov"},
           {"tab\there\x7f", "tab_here_"},
           {"雪.mp4", "_.mp4"},
           {"bad\xff.mp4", "bad_.mp4"},
           {"plain-name_1.mp4", "plain-name_1.mp4"},
       })
    EXPECT_EQ(AsciiName(in), want) << in;
}

TEST(CleanName, MakesAFileName) {
  // The last blank goes only because trimming also runs; the blank after the colon stays.
  EXPECT_EQ(CleanName(" a/b: c? "), "a-b- c-");
  EXPECT_EQ(CleanName("\\*\"<>|"), "------");
  EXPECT_EQ(CleanName("Cut · v2"), "Cut · v2");
}

}  // namespace
}  // namespace tulvo::textfmt
