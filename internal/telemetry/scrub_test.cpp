/*
 * Checks Scrub and CutBytes by exact output: a table of ordinary texts, then runs of extreme
 * length, then cuts around a two-byte character.
 */
#include "internal/telemetry/scrub.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tulvo::telemetry {
namespace {

TEST(Scrub, TakesPersonalDataOut) {
  ::setenv("HOME", "/home/ada", 1);
  // Source paths come out with forward slashes, so cmd\run.py:40:7 gives cmd/run.py:40:7, and a
  // sentence's closing dot or comma stays outside the placeholder.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"at /home/ada/src/app/main.go:12 it broke", "at app/main.go:12 it broke"},
      {"panic at C:\\work\\tulvo\\cmd\\run.py:40:7:", "panic at cmd/run.py:40:7:"},
      {"can't read /media/shoot/day1/A001.mov", "can't read <path>"},
      {"can't read A001_C002.MOV here", "can't read <file> here"},
      {"it ended at /var/tmp/x.", "it ended at <path>."},
      {"see https://ada:pw@example.com/a/b?q=1, then",
       "see https://<user>@example.com/<path>, then"},
      {"host https://example.com/ and wss://x.io", "host https://example.com/ and wss://x.io"},
      {"from ada.l+x@mail.example.org now", "from <email> now"},
      {"home \\home\\ada and /home/ada", "home ~ and ~"},
      {"open(\"/etc/passwd\") or file:///srv/a.tulvo", "open(\"<path>\") or <path>"},
      {"root / stays, ~ too", "root / stays, ~ too"},
      {"link in a path stays whole: https://x.io/a/b.mp4",
       "link in a path stays whole: https://x.io/<path>"},
  };
  // A failed row doesn't stop the rest, and its input is printed to tell which it was.
  for (const auto& c : cases) EXPECT_EQ(Scrub(c.in), c.out) << c.in;
}

// The expressions recurse a step a character: a run past their reach is
// left out whole, whatever it holds.
TEST(Scrub, LeavesOutARunTooLongToRead) {
  const std::string path = "/" + std::string(200000, 'a');
  // Only the overlong run becomes <long>: the tab survives and the path after it is still
  // shortened.
  EXPECT_EQ(Scrub("at " + path + " then\t/x/y.go:3"), "at <long> then\tx/y.go:3");
  EXPECT_EQ(Scrub("/" + std::string(1000, 'b')), "<path>");
}

TEST(Scrub, CutsBytesOnlyBetweenCharacters) {
  EXPECT_EQ(CutBytes("abc", 5), "abc");
  // é takes bytes three and four, so a limit of 3 drops it whole and leaves two bytes.
  EXPECT_EQ(CutBytes("ab\xC3\xA9", 3), "ab");
  EXPECT_EQ(CutBytes("ab\xC3\xA9", 4), "ab\xC3\xA9");
}

}  // namespace
}  // namespace tulvo::telemetry
