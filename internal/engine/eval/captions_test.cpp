/*
 * Feeds small made-up word lists to Captions and checks, in turn, how rows fill, where blocks
 * break and how long they last. Each test sets the arguments it isn't about to values that keep
 * them out of the way.
 */
#include "internal/engine/eval/captions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tulvo::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The words of a sentence, each 5 frames long with no pause between, from
// frame at of clip c1, spoken by A.
std::vector<SaidWord> spoken(const std::string& sentence, int64_t at = 0) {
  std::vector<SaidWord> out;
  std::istringstream in(sentence);
  // The parameter at doubles as the running position, so each word starts on the frame where the
  // one before it ends.
  for (std::string w; in >> w; at += 5)
    out.push_back({.at = at, .end = at + 5, .text = w, .speaker = "A", .clip = "c1", .src = "s"});
  return out;
}

std::vector<std::string> texts(const std::vector<Caption>& caps) {
  std::vector<std::string> out;
  for (const Caption& c : caps) out.push_back(c.text);
  return out;
}

// The first row comes to 30 bytes, and " the" would make it 34, over 32. The second is also 30, so
// "today" would need 36 and, with both rows used, opens a new block.
TEST(Captions, FillsTwoLinesOfThirtyTwoBytes) {
  const std::string fox = "the quick brown fox jumps over the lazy dog and runs far away";
  auto caps = Captions(spoken(fox), 0, 0, 12, 0, 0);
  EXPECT_THAT(texts(caps),
              ElementsAre("the quick brown fox jumps over\nthe lazy dog and runs far away"));
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_EQ(caps[0].word_at.size(), 13u);
  // The thirteenth word starts after twelve words of 5 frames.
  EXPECT_EQ(caps[0].word_at[12], 60);
  EXPECT_EQ(caps[0].len, 65);

  caps = Captions(spoken(fox + " today"), 0, 0, 12, 0, 0);
  EXPECT_THAT(
      texts(caps),
      ElementsAre("the quick brown fox jumps over\nthe lazy dog and runs far away", "today"));
  EXPECT_EQ(caps[1].at, 65);
  EXPECT_THAT(caps[1].word_at, ElementsAre(0));

  // Bytes count, not characters; a word longer than a line stands alone.
  EXPECT_THAT(texts(Captions(spoken("ééééé ab extraordinarily x"), 10, 1, 12, 0, 0)),
              ElementsAre("ééééé", "ab", "extraordinarily", "x"));
  EXPECT_THAT(Captions({}, 0, 0, 12, 6, 18), IsEmpty());
}

TEST(Captions, BreaksAtPausesSentencesSpeakersAndClips) {
  struct Case {
    const char* name;
    void (*change)(std::vector<SaidWord>&);
    std::vector<std::string> want;
  };
  const std::vector<std::string> one{"a b"}, two{"a", "b"};
  // Unchanged, "a" ends and "b" starts at frame 5, so the shift is the gap itself: 12 reaches the
  // pause and 11 doesn't.
  const Case cases[] = {
      {"a pause of 12", [](auto& w) { w[1].at += 12, w[1].end += 12; }, two},
      {"a pause of 11", [](auto& w) { w[1].at += 11, w[1].end += 11; }, one},
      {"a question", [](auto& w) { w[0].text = "a?"; }, {"a?", "b"}},
      {"another speaker", [](auto& w) { w[1].speaker = "B"; }, two},
      {"another clip right after", [](auto& w) { w[1].clip = "c2"; }, one},
      {"another clip after a frame", [](auto& w) { w[1].clip = "c2", w[1].at += 1; }, two},
  };
  for (const Case& c : cases) {
    auto words = spoken("a b");
    c.change(words);
    EXPECT_EQ(texts(Captions(words, 0, 0, 12, 0, 0)), c.want) << c.name;
  }
}

TEST(Captions, HoldsAndLastsAtLeastUntilTheNext) {
  auto word = [](int64_t at, int64_t end, const char* text) {
    return SaidWord{.at = at, .end = end, .text = text, .speaker = "A", .clip = "c1", .src = "s"};
  };
  struct Case {
    std::vector<SaidWord> words;
    std::vector<int64_t> lens;
  };
  const Case cases[] = {
      // Ends at 40 + 6, before the next at 50.
      {{word(0, 40, "a."), word(50, 60, "b.")}, {46, 18}},
      // The next at 44 cuts the hold short.
      {{word(0, 40, "a."), word(44, 60, "b.")}, {44, 22}},
      // At least 18, unless the next starts sooner; the last lasts 18.
      {{word(100, 105, "a."), word(110, 112, "b."), word(200, 205, "c.")}, {10, 18, 18}},
      {{word(100, 105, "a."), word(130, 160, "b.")}, {18, 36}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> lens;
    // A pause of 1000 keeps the gaps from breaking blocks, so the full stops alone do it. In the
    // first row the second block runs 10 frames and 6 of hold, which is raised to 18.
    for (const Caption& cap : Captions(c.words, 0, 0, 1000, 6, 18)) lens.push_back(cap.len);
    // The starts of the first two words name the failing row, so each row needs at least two.
    EXPECT_EQ(lens, c.lens) << c.words[0].at << " " << c.words[1].at;
  }
}

}  // namespace
}  // namespace tulvo::engine
