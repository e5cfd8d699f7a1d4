// The checks of a title: its face, its time on screen and the safe area.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/checks/checks_fixture_test.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Size and rate are written after timelineOf has built the timeline, so they replace whatever it
// set. The defaults make a wide frame at 24 frames a second, where 72 frames last 3.0 s.
Timeline framed(Clip c, int64_t w = 1920, int64_t h = 1080, double fps = 24) {
  Timeline t = timelineOf({trackOf("V1"), trackOf("V2")}, {std::move(c)});
  t.w = w;
  t.h = h;
  t.fps = fps;
  return t;
}

// The expected needs follow half a second plus 0.3 s a word: 0.8 s for one word, 1.4 s for three
// and 3.5 s for ten. Only a title on for less than that is reported, so 84 frames at 24 fps,
// exactly 3.5 s, pass while 72 do not.
TEST(TitleTime, WordsNeedTimeToRead) {
  const std::string ten = "one two three four five six seven eight nine ten";
  auto off = [](Clip c) {
    c.off = true;
    return c;
  };
  struct Case {
    std::string name;
    Clip clip;
    std::vector<std::string> want;
    // Last and with a default, so that only the rows about the rate give it. At 10 fps the
    // one-word need of 0.8 s is exactly 8 frames, which puts the limit between 7 and 8. At 0.5 fps
    // one frame would really last 2.0 s and pass; taken as 1 fps it lasts 1.0 s and is reported.
    double fps = 24;
  } cases[] = {
      {"ten words for three seconds",
       titleOn("t1", "V2", 0, 72, ten),
       {"title-time@t1 0: the title “one two three four five six seven eight…” is on for 3.0 s; "
        "its 10 words need 3.5 s to read"}},
      {"ten words for 3.5 seconds", titleOn("t1", "V2", 0, 84, ten), {}},
      {"one word for half a second",
       titleOn("t1", "V2", 5, 12, "Hi"),
       {"title-time@t1 5: the title “Hi” is on for 0.5 s; its 1 word need 0.8 s to read"}},
      {"words split by runs of blanks and lines",
       titleOn("t1", "V2", 0, 24, "  a  b\n\tc "),
       {"title-time@t1 0: the title “a  b\n\tc” is on for 1.0 s; its 3 words need 1.4 s to read"}},
      {"exactly the time needed", titleOn("t1", "V2", 0, 8, "Hi"), {}, 10},
      {"a frame short of it",
       titleOn("t1", "V2", 0, 7, "Hi"),
       {"title-time@t1 0: the title “Hi” is on for 0.7 s; its 1 word need 0.8 s to read"},
       10},
      {"a rate below one counts as one",
       titleOn("t1", "V2", 0, 1, "a b c"),
       {"title-time@t1 0: the title “a b c” is on for 1.0 s; its 3 words need 1.4 s to read"},
       0.5},
      {"nothing but blanks", titleOn("t1", "V2", 0, 1, " \n "), {}},
      {"switched off", off(titleOn("t1", "V2", 0, 1, ten)), {}},
  };
  for (const Case& k : cases) {
    const Timeline t = framed(k.clip, 1920, 1080, k.fps);
    EXPECT_EQ(found({}, t, "title-time"), k.want) << k.name;
  }
  // Neither check looks at a title with nothing to show.
  EXPECT_THAT(Check({}, framed(titleOn("t1", "V2", 0, 200, "  "))), IsEmpty());
}

TEST(SafeArea, TitlesKeepInsideTheFrame) {
  const std::string twenty(20, 'x');
  const std::string wide = "the middle 90 % of the frame";
  const std::string tall =
      "the safe area of a vertical frame (clear of the top tenth and the bottom fifth)";
  // Each é takes two bytes in UTF-8, so this is 40 characters in 80 bytes. The row of 60 x's runs
  // outside, so a width counted in bytes would report this text as well.
  std::string fortyAccents;
  for (int i = 0; i < 40; ++i) fortyAccents += "é";
  struct Case {
    std::string name;
    std::string text;
    double y;
    std::string where;  // empty when inside
    int64_t w = 1920, h = 1080;
    // Zero stands for not given: a centred line with x 0 is expected inside, which it could not be
    // if 0 meant the left edge. An empty align is centred.
    double x = 0, size = 0, width = 0, leading = 0;
    std::string align;
  } cases[] = {
      {"one line in the middle", twenty, 0.5, ""},
      {"too low", twenty, 0.96, wide},
      {"low in a vertical frame", std::string(10, 'x'), 0.85, tall, 1080, 1920},
      {"in the middle of a vertical frame", std::string(10, 'x'), 0.5, "", 1080, 1920},
      {"low in a square frame", std::string(10, 'x'), 0.9, "", 1080, 1080},
      {"too high", twenty, 0.02, wide},
      {"left-aligned near the right edge", twenty, 0.5, wide, 1920, 1080, 0.7, 0, 0, 0, "left"},
      {"right-aligned near the right edge", twenty, 0.5, "", 1920, 1080, 0.7, 0, 0, 0, "right"},
      {"centred near the right edge", twenty, 0.5, "", 1920, 1080, 0.7},
      {"right-aligned near the left edge", twenty, 0.5, wide, 1920, 1080, 0.3, 0, 0, 0, "right"},
      {"a long line", std::string(60, 'x'), 0.5, wide},
      {"a long line in a narrow box", std::string(60, 'x'), 0.5, "", 1920, 1080, 0, 0, 0.5},
      {"three lines of large type", "ab\ncd\nef", 0.5, wide, 1920, 1080, 0, 0.3},
      {"one line of large type", "ab", 0.5, "", 1920, 1080, 0, 0.3},
      {"two lines widely led", "ab\ncd", 0.5, wide, 1920, 1080, 0, 0.2, 0, 2.5},
      {"characters, not bytes", fortyAccents, 0.5, ""},
  };
  for (const Case& k : cases) {
    // Each field below is written even when it is zero, so the row alone decides the layout and
    // nothing titleOn may have set stays behind.
    Clip c = titleOn("t1", "V2", 0, 200, k.text);
    c.title->y = k.y;
    c.title->x = k.x;
    c.title->size = k.size;
    c.title->width = k.width;
    c.title->leading = k.leading;
    c.title->align = k.align;
    std::vector<std::string> want;
    // The text goes through the same shortening as in the message, so the rows with long lines
    // need not spell out where it is cut.
    if (!k.where.empty())
      want.push_back("safe-area@t1 0: the title “" + textfmt::Short(k.text) + "” runs outside " +
                     k.where);
    EXPECT_EQ(found({}, framed(c, k.w, k.h), "safe-area"), want) << k.name;
  }
}

TEST(Font, AMissingUserFace) {
  // The answer set by SetFontFound outlives this test. The destructor puts back one that finds
  // every face; without it, tests run later in the same process would see faces missing.
  struct Restore {
    ~Restore() {
      SetFontFound([](std::string_view) { return true; });
    }
  } restore;
  // This denies "Brand Sans" and the empty name too, yet their rows expect no finding: only names
  // that start with "user:" are reported, and the message drops that prefix. A title switched off
  // is still reported here, unlike in the reading time check.
  SetFontFound([](std::string_view font) { return font == "user:Here Sans"; });
  auto faced = [](std::string font, bool off = false) {
    Clip c = titleOn("t1", "V2", 30, 200);
    c.title->y = 0.5;
    c.title->font = std::move(font);
    c.off = off;
    return c;
  };
  struct Case {
    Clip clip;
    std::vector<std::string> want;
  } cases[] = {
      {faced("user:Brand Sans"),
       {"font@t1 30: the title's face Brand Sans isn't here: it shows in Inter until it's found"}},
      {faced("user:Brand Sans", true),
       {"font@t1 30: the title's face Brand Sans isn't here: it shows in Inter until it's found"}},
      {faced("user:Here Sans"), {}},
      {faced("Brand Sans"), {}},
      {faced(""), {}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(found({}, framed(k.clip), "font"), k.want) << k.clip.title->font;
}

}  // namespace
}  // namespace tulvo::engine
