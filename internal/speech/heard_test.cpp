/*
 * Checks that transcripts are read in each accepted form, that bad ones are refused with the right
 * opening words, that records are written back without their empty members, and that words are
 * broken into lines where they should be. The cases sit in tables, and the results are first
 * turned into short strings, so a failure shows the whole outcome at once. No speech program is
 * run: the input is text or words made in place.
 */
#include "internal/speech/heard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "internal/jsonform/record.h"

namespace tulvo::speech {
namespace {

using ::testing::HasSubstr;

// Gives text@start-end, then ~conf and /speaker when there are any, as in "z@0-1~0.5" or
// "b@1-2/B". The g format keeps six significant digits, so the tiny errors of shared-out times
// don't show.
std::string shown(const std::vector<HeardWord>& words) {
  std::string out;
  for (const auto& w : words)
    out += fmt::format("{}{}@{:g}-{:g}{}{}", out.empty() ? "" : " ", w.text, w.start, w.end,
                       w.conf ? fmt::format("~{:g}", w.conf) : "",
                       w.speaker.empty() ? "" : "/" + w.speaker);
  return out;
}

TEST(Parse, ReadsTheFormsOfATranscript) {
  struct Case {
    const char* name;
    std::string in;
    std::string words;
  };
  // Shared-out times follow length plus one. In "ab cd ef" each word weighs 3 of 9, so 0.9 s
  // splits into steps of 0.3. In "abc defgh" the weights are 4 and 6 of 10, so 1.2 s splits at
  // 0.48.
  const Case cases[] = {
      {"object", R"({"language":"en-US","words":[{"start":0,"end":0.5,"text":"hi","conf":0.9}]})",
       "hi@0-0.5~0.9"},
      {"bare list", R"([{"start":1,"end":2,"text":"b"},{"start":0,"end":1,"text":"a"}])",
       "a@0-1 b@1-2"},
      {"progress lines first",
       "loading model\n50%\n{\"words\":[{\"start\":0,\"end\":1,\"text\":\"x\"}]}\n", "x@0-1"},
      {"pretty over many lines",
       "{\n  \"words\": [\n    {\"start\": 0, \"end\": 1, \"text\": \"y\"}\n  ]\n}", "y@0-1"},
      {"keys in any case, word and probability",
       R"({"WORDS":[{"Start":0,"END":1,"word":"z","Probability":0.5}]})", "z@0-1~0.5"},
      {"words win over segments",
       R"({"words":[{"start":0,"end":1,"text":"own"}],"segments":[{"text":"not me","start":0,"end":1}]})",
       "own@0-1"},
      {"segments: own words take the segment's speaker",
       R"({"segments":[{"speaker":"A","words":[{"start":0,"end":1,"text":"a"},{"start":1,"end":2,"text":"b","speaker":"B"}]}]})",
       "a@0-1/A b@1-2/B"},
      {"segment text spread by weight",
       R"({"segments":[{"speaker":"S","text":"ab cd ef","start":0,"end":0.9}]})",
       "ab@0-0.3/S cd@0.3-0.6/S ef@0.6-0.9/S"},
      {"uneven weights", R"({"segments":[{"text":"abc defgh","start":0,"end":1.2}]})",
       "abc@0-0.48 defgh@0.48-1.2"},
      {"dropped: backwards, blank; trimmed",
       R"([{"start":2,"end":1.9,"text":"back"},{"start":0,"end":1,"text":"   "},{"start":3,"end":4,"text":" ok "}])",
       "ok@3-4"},
      {"equal starts keep their order",
       R"([{"start":1,"end":2,"text":"first"},{"start":0,"end":1,"text":"zero"},{"start":1,"end":3,"text":"second"}])",
       "zero@0-1 first@1-2 second@1-3"},
      {"no usable word", R"({"words":[]})", ""},
  };
  for (const Case& c : cases) {
    auto h = Parse(c.in);
    ASSERT_TRUE(h) << c.name << ": " << h.error().message();
    EXPECT_EQ(shown(h->words), c.words) << c.name;
  }
  // A transcript with an empty word list is still a success and keeps its language.
  EXPECT_EQ(Parse(R"({"language":"fr","engine":"x","words":[]})")->language, "fr");
}

TEST(Parse, SaysWhatIsNotATranscript) {
  struct Case {
    std::string in;
    const char* starts;
  };
  // The first character picks the opening: anything that begins with a bracket is read as a bare
  // list and says "JSON words". "[1, 2]" is valid JSON but its items are not objects, and 42 is
  // valid but no object either. Only the opening is compared, as the rest may be the parser's own
  // wording.
  const Case cases[] = {
      {"", "the transcript isn't JSON: "},
      {"not json", "the transcript isn't JSON: "},
      {"[1, 2", "the transcript isn't JSON words: "},
      {"[1, 2]", "the transcript isn't JSON words: "},
      {R"({"words":"hello"})", "the transcript isn't JSON: "},
      {R"({"words":[{"start":"soon","text":"a"}]})", "the transcript isn't JSON: "},
      {"42", "the transcript isn't JSON: "},
  };
  for (const Case& c : cases) {
    auto h = Parse(c.in);
    ASSERT_FALSE(h) << c.in;
    EXPECT_THAT(h.error().message(), ::testing::StartsWith(c.starts)) << c.in;
  }
}

TEST(Transcript, WritesConfAndSpeakerOnlyWhenGiven) {
  // The first word starts at 0 and that 0 is still written, while its conf of 0 is left out: start
  // is a plain field, conf one that is omitted when empty.
  Heard h{.engine = "os",
          .words = {{.start = 0, .end = 1, .text = "a"},
                    {.start = 1, .end = 2, .text = "b", .conf = 0.5, .speaker = "S"}}};
  EXPECT_EQ(jsonform::toJSON(h), R"({"engine":"os","words":[{"start":0,"end":1,"text":"a"},)"
                                 R"({"start":1,"end":2,"text":"b","conf":0.5,"speaker":"S"}]})");
  // The words key stays even with no words, so a reader finds a list.
  EXPECT_EQ(jsonform::toJSON(Heard{}), R"({"words":[]})");
}

// Each line as in-out "text" (speaker), its words' frames after a colon.
std::vector<std::string> shownLines(const std::vector<engine::Line>& lines) {
  // For example "15-30 b c: 15-20 22-30": the line spans both words, and the gap between them
  // shows only in the words' own frames.
  std::vector<std::string> out;
  for (const auto& l : lines) {
    std::string s = fmt::format("{}-{} {}", l.in, l.out, l.text);
    if (!l.speaker.empty()) s += " (" + l.speaker + ")";
    s += ":";
    for (const auto& w : l.words) s += fmt::format(" {}-{}", w.in, w.out);
    out.push_back(s);
  }
  return out;
}

// Leaves conf at 0, meaning none was given, since line breaking doesn't depend on it.
HeardWord at(double start, double end, std::string text, std::string speaker = "") {
  return {.start = start, .end = end, .text = std::move(text), .speaker = std::move(speaker)};
}

TEST(Lines, BreakAtPausesSentencesSpeakersAndLength) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<HeardWord> words;
    double fps, pause;
    int64_t chars;
    V lines;
  };
  // Each word has 9 bytes and lasts one frame at 10 frames a second. With a space counted after
  // each, eight come to 80; the ninth would make 89, past 84, and opens a new line.
  std::vector<HeardWord> nine;
  for (int i = 0; i < 9; ++i)
    nine.push_back(at(i * 0.1, i * 0.1 + 0.1, "abcdefgh" + std::to_string(i)));
  // Some cases sit right at a limit. 1.01 s at 25 frames a second rounds to frame 25, so the out
  // point is raised to 26. A gap of 0.69 s keeps a and b together, while 0.7 s parts c from them.
  // "abcdef" is over 4 bytes but is kept whole, because a break can only come before a word, never
  // inside one.
  const Case cases[] = {
      {"one frame at least", {at(1.0, 1.01, "hi")}, 25, 0, 0, V{"25-26 hi: 25-26"}},
      {"eight 9-byte words a line at 84", nine, 10, 0, 0,
       V{"0-8 abcdefgh0 abcdefgh1 abcdefgh2 abcdefgh3 abcdefgh4 abcdefgh5 abcdefgh6 abcdefgh7: 0-1 "
         "1-2 2-3 3-4 4-5 5-6 6-7 7-8",
         "8-9 abcdefgh8: 8-9"}},
      {"a question ends its line",
       {at(0, 1, "why?"), at(1, 2, "because")},
       10,
       0,
       0,
       V{"0-10 why?: 0-10", "10-20 because: 10-20"}},
      {"and an ellipsis and a CJK stop",
       {at(0, 1, "so…"), at(1, 2, "は。"), at(2, 3, "end")},
       10,
       0,
       0,
       V{"0-10 so…: 0-10", "10-20 は。: 10-20", "20-30 end: 20-30"}},
      {"a pause of pause seconds",
       {at(0, 1, "a"), at(1.5, 2, "b"), at(2.2, 3, "c")},
       10,
       0.5,
       0,
       V{"0-10 a: 0-10", "15-30 b c: 15-20 22-30"}},
      {"zero pause means 0.7",
       {at(0, 1, "a"), at(1.69, 2, "b"), at(2.7, 3, "c")},
       10,
       0,
       0,
       V{"0-20 a b: 0-10 17-20", "27-30 c: 27-30"}},
      {"a change of speaker",
       {at(0, 1, "a", "A"), at(1, 2, "b", "B")},
       10,
       0,
       0,
       V{"0-10 a (A): 0-10", "10-20 b (B): 10-20"}},
      {"a word longer than chars",
       {at(0, 1, "abcdef"), at(1, 2, "g")},
       10,
       0,
       4,
       V{"0-10 abcdef: 0-10", "10-20 g: 10-20"}},
      {"halves go up", {at(0.5, 1.5, "x")}, 1, 0, 0, V{"1-2 x: 1-2"}},
      {"no words", {}, 25, 0, 0, V{}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shownLines(Lines(Heard{.words = c.words}, c.fps, c.pause, c.chars)), c.lines)
        << c.name;
}

}  // namespace
}  // namespace tulvo::speech
