#include "internal/text/layout_cache.h"

#include <string>

#include <gtest/gtest.h>

#include "internal/text/layout.h"

namespace tulvo::text {
namespace {

engine::Title titled(std::string text) {
  engine::Title t;
  t.text = std::move(text);
  t.size = 0.08;
  t.y = 0.5;
  return t;
}

struct counted {
  FaceRef face = ReadFaces("/usr/share/fonts/opentype/inter/Inter-Regular.otf").at(0);
  int lays = 0;
  std::function<void()> during;  // runs inside a layout, outside the lock
  SetCache cache{[this](const engine::Title& t, int w, int h) -> errs::Result<titleSet> {
    lays++;
    if (during) std::exchange(during, nullptr)();
    return layTitle(t, w, h, face);
  }};
};

TEST(SetCache, KeepsTheLast64Stored) {
  counted c;
  auto first = c.cache.Of(titled("title 0"), 640, 360);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)->units.size(), 2u);
  // A hit answers the same set and does not renew it.
  EXPECT_EQ(*c.cache.Of(titled("title 0"), 640, 360), *first);
  EXPECT_EQ(c.lays, 1);
  // Another size is another set.
  EXPECT_NE(*c.cache.Of(titled("title 0"), 360, 640), *first);
  for (int i = 1; i < 63; i++)
    ASSERT_TRUE(c.cache.Of(titled("title " + std::to_string(i)), 640, 360));
  EXPECT_EQ(c.lays, 64);
  EXPECT_EQ(*c.cache.Of(titled("title 0"), 640, 360), *first);
  EXPECT_EQ(c.lays, 64);

  // The 65th drops the first stored, which then lays out again.
  ASSERT_TRUE(c.cache.Of(titled("title 63"), 640, 360));
  auto again = c.cache.Of(titled("title 0"), 640, 360);
  EXPECT_EQ(c.lays, 66);
  EXPECT_NE(*again, *first);
  EXPECT_EQ((*again)->units.size(), 2u);
}

TEST(SetCache, KeyStoredTwiceHoldsOnePlace) {
  counted c;
  // A second task misses on the same key while the first lays it out.
  c.during = [&] { ASSERT_TRUE(c.cache.Of(titled("twice"), 640, 360)); };
  auto later = c.cache.Of(titled("twice"), 640, 360);
  ASSERT_TRUE(later);
  EXPECT_EQ(c.lays, 2);
  // The later store replaced the earlier.
  EXPECT_EQ(*c.cache.Of(titled("twice"), 640, 360), *later);
  // 63 more keys fill the cache without dropping it.
  for (int i = 0; i < 63; i++) ASSERT_TRUE(c.cache.Of(titled("t" + std::to_string(i)), 640, 360));
  EXPECT_EQ(*c.cache.Of(titled("twice"), 640, 360), *later);
  EXPECT_EQ(c.lays, 65);
}

TEST(SetCache, ErrorsAreNotStored) {
  int lays = 0;
  SetCache cache([&](const engine::Title&, int, int) -> errs::Result<titleSet> {
    if (lays++ == 0) return errs::Error("the font does not parse");
    return titleSet{};
  });
  auto failed = cache.Of(titled("x"), 10, 10);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "the font does not parse");
  EXPECT_TRUE(cache.Of(titled("x"), 10, 10));
  EXPECT_EQ(lays, 2);
}

TEST(SetOf, LaysOutInTheTitlesFontOnce) {
  struct Case {
    std::string font;
    bool bold;
    std::string face;
  };
  const Case cases[] = {
      {"", false, "Inter Semi Bold"},
      {"", true, "Inter Bold"},
      {"user:gone", true, "Inter Bold"},
      {"anton", false, "Anton Regular"},
      {"user:inter-regular", false, "Inter Regular"},  // Debian's, found on the machine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    auto t = titled("Fonts");
    t.font = c.font;
    t.bold = c.bold;
    auto set = SetOf(t, 1280, 720);
    ASSERT_TRUE(set) << set.error().message();
    ASSERT_TRUE((*set)->face);
    EXPECT_EQ((*set)->face->full, c.face);
    EXPECT_EQ((*set)->units.size(), 1u);
    EXPECT_EQ(*SetOf(t, 1280, 720), *set);
  }
  auto blank = SetOf(titled(""), 1280, 720);
  ASSERT_TRUE(blank);
  EXPECT_TRUE((*blank)->units.empty());
}

}  // namespace
}  // namespace tulvo::text
