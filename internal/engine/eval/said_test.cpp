#include "internal/engine/eval/said.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

Track trackOf(std::string id) {
  Track t;
  t.kind = id.starts_with("A") ? "audio" : "video";
  t.id = std::move(id);
  return t;
}

Clip clipOn(std::string id, std::string track, int64_t at, int64_t len, int64_t in,
            std::string src = "talk") {
  Clip c;
  c.id = std::move(id);
  c.track = std::move(track);
  c.src = std::move(src);
  c.at = at;
  c.len = len;
  c.in = in;
  return c;
}

Timeline cutOf(std::vector<Clip> clips, double fps = 25) {
  Timeline t;
  t.id = "tl1";
  t.fps = fps;
  t.tracks = {trackOf("V1"), trackOf("V2"), trackOf("A1")};
  t.clips = jsonform::SharedList<Clip>(std::move(clips));
  return t;
}

// A source whose one line holds the words given as (in, out, text).
Source talkOf(std::vector<Word> words, double fps = 25, std::string id = "talk") {
  Source s;
  s.id = std::move(id);
  s.fps = fps;
  s.frames = 100000;
  Line l;
  l.in = words.empty() ? 0 : words.front().in;
  l.out = words.empty() ? 0 : words.back().out;
  l.words = std::move(words);
  l.speaker = "Ann";
  s.lines.push_back(std::move(l));
  return s;
}

Sources tableOf(std::vector<Source> list) {
  Sources::Map m;
  for (Source& s : list) m.emplace(s.id, std::move(s));
  return Sources(std::move(m));
}

// Each word as "text@at-end/clip".
std::vector<std::string> placed(const std::vector<SaidWord>& words) {
  std::vector<std::string> out;
  for (const SaidWord& w : words)
    out.push_back(w.text + "@" + std::to_string(w.at) + "-" + std::to_string(w.end) + "/" + w.clip);
  return out;
}

TEST(Said, KeepsWordsInsideTheStretchAndTheClip) {
  const Sources src = tableOf({talkOf({{150, 160, "a", 0.9},
                                       {199, 205, "b", 0},
                                       {200, 210, "c", 0},
                                       {290, 330, "d", 0},
                                       {40, 41, "early", 0}})});
  const Timeline t = cutOf({clipOn("c1", "V1", 0, 300, 0)});
  // The end of the last clip when to is 0; a word running past the clip's
  // end stops there, and one cut off at the start is left out.
  EXPECT_THAT(placed(Said(t, src, 0, 0)),
              ElementsAre("early@40-41/c1", "a@150-160/c1", "b@199-205/c1", "c@200-210/c1",
                          "d@290-300/c1"));
  EXPECT_THAT(placed(Said(t, src, 100, 200)), ElementsAre("a@150-160/c1", "b@199-205/c1"));
  const auto words = Said(t, src, 150, 151);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(
      jsonform::toJSON(words[0]),
      R"({"at":150,"end":160,"text":"a","conf":0.9,"speaker":"Ann","clip":"c1","src":"talk"})");
  EXPECT_THAT(Said(cutOf({}), src, 0, 0), IsEmpty());
}

TEST(Said, PlacesWordsThroughInPointSpeedAndRate) {
  const Sources src =
      tableOf({talkOf({{20, 30, "before", 0}, {150, 160, "x", 0}, {170, 170, "y", 0}})});
  Clip fast = clipOn("c1", "V1", 10, 100, 50);
  fast.speed = 2;
  // (150 - 50) / 2 = 50 frames into the clip; a word whose out equals its
  // in lasts one frame; one before the in point is not heard.
  EXPECT_THAT(placed(Said(cutOf({fast}), src, 0, 0)), ElementsAre("x@60-65/c1", "y@70-71/c1"));

  struct Case {
    const char* name;
    void (*change)(Clip&);
  };
  for (const Case& c : {
           Case{"backwards", [](Clip& k) { k.speed = -1; }},
           Case{"frozen", [](Clip& k) { k.freeze = true; }},
           Case{"ramped", [](Clip& k) { k.anim["speed"] = {Key{.f = 0, .v = 1}}; }},
           Case{"off", [](Clip& k) { k.off = true; }},
           Case{"a title", [](Clip& k) { k.title.emplace(); }},
           Case{"on a missing track", [](Clip& k) { k.track = "V9"; }},
       }) {
    Clip k = clipOn("c1", "V1", 10, 100, 50);
    c.change(k);
    EXPECT_THAT(Said(cutOf({k}), src, 0, 0), IsEmpty()) << c.name;
  }

  // A 25 fps source on a 50 fps timeline: source frame 10 is frame 20.
  const Sources slow = tableOf({talkOf({{10, 12, "w", 0}}, 25)});
  EXPECT_THAT(placed(Said(cutOf({clipOn("c1", "V1", 0, 100, 0)}, 50), slow, 0, 0)),
              ElementsAre("w@20-24/c1"));
  const Sources rateless = tableOf({talkOf({{10, 12, "w", 0}}, 0)});
  EXPECT_THAT(Said(cutOf({clipOn("c1", "V1", 0, 100, 0)}), rateless, 0, 0), IsEmpty());
}

TEST(Said, HearsLinkedAndStackedCopiesOnce) {
  const Sources src = tableOf({talkOf({{10, 20, "hi", 0}})});
  Clip pic = clipOn("v", "V1", 0, 100, 0);
  Clip snd = clipOn("a", "A1", 0, 100, 0);
  pic.link = snd.link = "l1";
  Timeline t = cutOf({pic, snd});
  EXPECT_THAT(placed(Said(t, src, 0, 0)), ElementsAre("hi@10-20/v"));
  t.tracks[0].off = true;
  EXPECT_THAT(placed(Said(t, src, 0, 0)), ElementsAre("hi@10-20/a"));
  t.tracks[2].mute = true;
  EXPECT_THAT(Said(t, src, 0, 0), IsEmpty());

  // The same take laid twice in sync is heard once; the two equal halves
  // of a split take, in sync too but one after the other, are both heard.
  const Sources two = tableOf({talkOf({{10, 20, "one", 0}, {110, 120, "two", 0}})});
  EXPECT_THAT(
      placed(Said(cutOf({clipOn("v", "V1", 0, 100, 0), clipOn("w", "V2", 0, 100, 0)}), two, 0, 0)),
      ElementsAre("one@10-20/v"));
  EXPECT_THAT(placed(Said(cutOf({clipOn("h1", "V1", 0, 100, 0), clipOn("h2", "V1", 100, 100, 100)}),
                          two, 0, 0)),
              ElementsAre("one@10-20/h1", "two@110-120/h2"));
}

// A recut: the source's second half first, then its start trimmed and
// moved later; each clip hears its own stretch of the source, in time
// order, whether the transcript's words run in order or not.
TEST(Said, ARecutKeepsEachClipsOwnWords) {
  std::vector<Word> words;
  for (int i = 0; i < 10; ++i)
    words.push_back({i * 100 + 10, i * 100 + 50, "w" + std::to_string(i), 0});
  const Timeline t =
      cutOf({clipOn("late", "V1", 0, 300, 600), clipOn("early", "V1", 500, 250, 150)});
  const std::vector<std::string> want{"w6@10-50/late", "w7@110-150/late", "w8@210-250/late",
                                      "w2@560-600/early", "w3@660-700/early"};
  EXPECT_EQ(placed(Said(t, tableOf({talkOf(words)}), 0, 0)), want);
  std::reverse(words.begin(), words.end());
  EXPECT_EQ(placed(Said(t, tableOf({talkOf(words)}), 0, 0)), want);
}

TEST(WordsOf, SharesTheLineByEachWordsLength) {
  const Line line{.in = 0, .out = 30, .text = " so  um\tright ", .words = {}, .speaker = ""};
  EXPECT_THAT(wordsOf(line),
              ElementsAre(Word{0, 7, "so", 0}, Word{7, 15, "um", 0}, Word{15, 30, "right", 0}));
  // Code points, not bytes, are counted.
  const Line wide{.in = 0, .out = 10, .text = "né a", .words = {}, .speaker = ""};
  EXPECT_THAT(wordsOf(wide), ElementsAre(Word{0, 6, "né", 0}, Word{6, 10, "a", 0}));
  const Line timed{.in = 0, .out = 9, .text = "x", .words = {{1, 2, "y", 0.5}}, .speaker = ""};
  EXPECT_THAT(wordsOf(timed), ElementsAre(Word{1, 2, "y", 0.5}));
}

TEST(WordTests, FillersAndSentenceEnds) {
  for (const char* w : {"Um,", "(uh)", "UHM...", "Hmm", "erm-", "um2", "mhm"})
    EXPECT_TRUE(IsFiller(w)) << w;
  for (const char* w : {"hmmm", "uh-huh", "like", "", "...", "umbrella"})
    EXPECT_FALSE(IsFiller(w)) << w;
  for (const char* w : {"ok.", "what？", "no!", "so…", "好。"}) EXPECT_TRUE(sentenceEnd(w)) << w;
  for (const char* w : {"“ok.”", "", "so", "(end.)"}) EXPECT_FALSE(sentenceEnd(w)) << w;
}

}  // namespace
}  // namespace tulvo::engine
