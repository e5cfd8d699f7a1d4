/*
 * Checks the timeline_set command through the shared helpers that expect either a result or a
 * refusal. Every case starts from a fresh timeline with one clip, so no case sees the changes of
 * another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "internal/engine/edit/structure_fixture_test.h"

namespace tulvo::engine {
namespace {

using namespace testing;

const Sources& sources() {
  static const Sources s = tableOf({sourceOf("s1", 1000)});
  return s;
}

Timeline cut() { return timelineOf({trackOf("V1")}, {clipOn("c1", "V1", 10, 40)}); }

// Repeats a string and not a char, because a letter such as é takes two bytes in UTF-8.
std::string letters(size_t n, const std::string& one) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += one;
  return out;
}

TEST(TimelineSet, RenamesAndResizes) {
  struct Case {
    const char* what;
    Op op;
    std::string name;
    int64_t w, h;
  };
  // 200 characters but 400 bytes, so a limit counted in bytes would refuse it.
  const std::string long200 = letters(200, "é");
  const Case cases[] = {
      {"name trimmed", {.name = "  Final cut \t"}, "Final cut", 1920, 1080},
      {"a blank name leaves it", {.name = "   "}, "Cut", 1920, 1080},
      {"200 characters, not bytes", {.name = long200}, long200, 1920, 1080},
      {"width alone keeps h", {.width = 1280}, "Cut", 1280, 1080},
      {"both ends of the range", {.width = 16, .height = 16384}, "Cut", 16, 16384},
      {"the same rate within 0.0001 changes nothing", {.fps = 25.00005}, "Cut", 1920, 1080},
  };
  // Copied by value, since the table is const and the op's name is filled in here.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    c.op.op = "timeline_set";
    const Timeline out = appliedOn(sources(), cut(), c.op);
    EXPECT_EQ(out.name, c.name);
    EXPECT_EQ(out.w, c.w);
    EXPECT_EQ(out.h, c.h);
    EXPECT_EQ(out.fps, 25);
    EXPECT_EQ(out.clips, cut().clips) << "clips are not changed";
  }
}

TEST(TimelineSet, Refusals) {
  struct Case {
    Op op;
    const char* msg;
  };
  const char* frame = "a frame is 16 to 16384 pixels each way, in even numbers";
  const char* rate = "a rate is 1 to 240 frames a second";
  // 1921 is odd, 14 is too small and 16386 is even but too large. A width of 0 is refused and not
  // taken as absent, because the field is optional and was given.
  const Case cases[] = {
      {{.name = letters(201, "a")}, "a timeline's name is up to 200 characters"},
      {{.width = 1921}, frame},
      {{.height = 14}, frame},
      {{.width = 16386}, frame},
      {{.width = 0}, frame},
      {{.fps = 0.5}, rate},
      {{.fps = 240.5}, rate},
      // The name is tested first, then the size.
      {{.name = letters(201, "a"), .width = 3}, "a timeline's name is up to 200 characters"},
      {{.width = 3, .fps = 0}, frame},
  };
  for (Case c : cases) {
    c.op.op = "timeline_set";
    EXPECT_EQ(refusedOn(sources(), cut(), c.op).Msg, c.msg);
  }
}

}  // namespace
}  // namespace tulvo::engine
