/*
 * Checks how Len converts frame counts between rates, when At shares or replaces the map, and what
 * the name and media accessors give for missing entries. The sources are built in memory by one
 * helper, so no file is read. The expected lengths are written out as numbers instead of being
 * worked out with Len's own formula.
 */
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "internal/engine/model/sources.h"

namespace tulvo::engine {
namespace {

Source source(std::string id, int64_t frames, double fps) {
  Source s;
  s.id = std::move(id);
  s.frames = frames;
  s.fps = fps;
  return s;
}

TEST(Len, CountsAtTheTimelineRate) {
  Source still = source("p", 1, 25);
  // A still is recognised by its flag alone: its own count of 1 and its rate don't matter, and
  // neither does a timeline rate of 0.
  still.still = true;
  struct Case {
    Source s;
    double fps;
    int64_t want;
  } cases[] = {
      {still, 25, kStillFrames},
      {still, 0, kStillFrames},
      {source("a", 100, 25), 50, 200},
      {source("a", 100, 25), 25.0004, 100},  // under 0.001 away
      {source("a", 100, 25), 25.002, 100},   // floor(100.008)
      {source("a", 100, 25), 24, 96},
      {source("a", 100, 30), 29.97, 99},  // floor(99.9)
      {source("a", 41, 10), 30, 123},     // 122.99999999999999 in doubles
      {source("a", 100, 25), 0, 100},
      {source("a", 100, 0), 50, 100},
      {source("a", 100, -1), 50, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Len(c.s, c.fps), c.want) << c.s.frames << " at " << c.s.fps << " read at " << c.fps;
}

// A clip of 8 s (8.008 s, 192, 240 or 480 frames, at the NTSC rates) laid
// on a timeline at each standard rate: never past its last frame, and
// never a frame short where it fills the frame exactly.
TEST(Len, AnEightSecondSourceAtEveryRate) {
  const double rates[] = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
  // Comparing doubles with == works here because the values come from the same literals as in
  // rates.
  const auto ntsc = [](double r) { return r == 23.976 || r == 29.97 || r == 59.94; };
  // Timeline frames of an 8 s and of an 8.008 s source, by timeline rate.
  const std::map<double, std::pair<int64_t, int64_t>> want = {
      {23.976, {191, 192}}, {24, {192, 192}}, {25, {200, 200}},    {29.97, {239, 240}},
      {30, {240, 240}},     {50, {400, 400}}, {59.94, {479, 480}}, {60, {480, 480}},
  };
  for (double from : rates) {
    // At the three NTSC rates the source runs 8.008 s, which rounds to a whole count: 8.008 *
    // 29.97 is 239.99976, so 240 frames.
    const int64_t frames = ntsc(from) ? std::llround(8.008 * from) : std::llround(8 * from);
    for (double to : rates) {
      const auto [whole, longer] = want.at(to);
      // The source's rate picks the column and the timeline's rate the row. 192 frames at 23.976
      // laid at 29.97 fill 240 frames, while 192 frames at 24 last only 8 s and give
      // floor(239.76), so 239.
      const int64_t expected = from == to ? frames : ntsc(from) ? longer : whole;
      EXPECT_EQ(Len(source("a", frames, from), to), expected)
          << frames << " frames at " << from << " laid at " << to;
    }
  }
}

TEST(At, KeepsTheSameMapWhenNoLengthChanges) {
  // Neither length moves: a's rate is within 0.001 of the timeline's, and b has no rate to convert
  // from.
  Sources table(Sources::Map{{"a", source("a", 100, 25)}, {"b", source("b", 7, 0)}});
  Sources at = At(table, 25.0004);
  EXPECT_TRUE(at.same(table));
  // Equal contents in a separately built map don't count as the same, since same compares the
  // pointers.
  EXPECT_FALSE(Sources(Sources::Map{{"a", source("a", 100, 25)}}).same(table));
}

TEST(At, MakesANewMapWithTheChangedLengths) {
  Source still = source("p", 1, 0);
  still.still = true;
  // One source of each sort: a doubles, b is already at 50 and keeps its 7 frames, and p gets the
  // still's length.
  Sources table(Sources::Map{{"a", source("a", 100, 25)}, {"b", source("b", 7, 50)}, {"p", still}});
  Sources at = At(table, 50);
  ASSERT_FALSE(at.same(table));
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at.find("a")->frames, 200);
  EXPECT_EQ(at.find("b")->frames, 7);
  EXPECT_EQ(at.find("p")->frames, kStillFrames);
  EXPECT_EQ(*at.find("b"), *table.find("b"));
  // The table it was given is left as it was.
  EXPECT_EQ(table.find("a")->frames, 100);
  EXPECT_EQ(table.find("p")->frames, 1);
  EXPECT_EQ(at.find("zzz"), nullptr);
}

TEST(Sources, NamesAndMedia) {
  Source named = source("s1", 1, 25);
  named.name = "Interview";
  Sources table(Sources::Map{{"s1", named}, {"s2", source("s2", 1, 25)}});
  EXPECT_EQ(BinName(table, "s1"), "Interview");
  EXPECT_EQ(BinName(table, "s2"), "s2");
  EXPECT_EQ(BinName(table, "gone"), "gone");

  Source s;
  EXPECT_FALSE(HasVideo(s));
  EXPECT_FALSE(HasAudio(s));
  s.audio = "cache/s/audio.m4a";
  // Two entries share the key v2, so the checks below show that the earlier one wins; the key must
  // also match in case.
  s.media = {{"plate", "plate", "Plate", 0, "a.mp4"},
             {"v2", "plate", "B", 1, "b.mp4"},
             {"v2", "plate", "C", 2, "c.mp4"}};
  EXPECT_TRUE(HasVideo(s));
  EXPECT_TRUE(HasAudio(s));
  ASSERT_NE(media(s, "v2"), nullptr);
  EXPECT_EQ(media(s, "v2")->url, "b.mp4");
  EXPECT_EQ(media(s, "V2"), nullptr);
  EXPECT_EQ(media(s, ""), nullptr);
}

}  // namespace
}  // namespace tulvo::engine
