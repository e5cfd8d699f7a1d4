/*
 * Replaces matches in a table of names and compares the results, covering names left as they are,
 * single characters and whole runs.
 */
#include "internal/server/core/unsafe_name.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::core {
namespace {

TEST(UnsafeName, ReplacesEachRunOfOtherCharacters) {
  struct Case {
    std::string in, want;
  };
  for (const Case& c : std::vector<Case>{
           {"Take 2_final-cut.mov", "Take 2_final-cut.mov"},
           {"a/b\\c:d", "a_b_c_d"},
           {"what?!*", "what_"},
           {"café crème", "caf_ cr_me"},  // a code point, not each of its bytes
           {"../x\n", ".._x_"},
       }) {
    std::string s = c.in;
    // The three characters ?!* form one run, so they give one underscore.
    RE2::GlobalReplace(&s, UnsafeName(), "_");
    EXPECT_EQ(s, c.want) << c.in;
  }
}

}  // namespace
}  // namespace tulvo::core
