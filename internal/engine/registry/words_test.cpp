/*
 * Pins down how text is folded, stemmed and cut into words, each step alone and then together
 * through stemsOf. Search compares stems with stems, so odd results such as "spe" for speed are
 * right as long as both sides get the same one.
 */
#include "internal/engine/registry/words.h"

#include <gtest/gtest.h>

namespace tulvo::registry {
namespace {

TEST(Fold, LowersAndTurnsBritishSpellingsAmerican) {
  const std::pair<const char*, const char*> cases[] = {
      {"Colour", "color"},
      {"COLOURISED GREY Centres", "colorized gray centers"},
      {"metre", "meter"},
      {"Dialogue catalogue", "dialog catalog"},
      {"organisation", "organization"},
      {"stabilising", "stabilizing"},
      {"stabilise", "stabilize"},
      {"analysing", "analyzing"},
      {"analyse.key_colour", "analyze.key_color"},
      {"flavour labour", "flavor labor"},
      {"behaviour neighbour", "behavior neighbor"},
      // Inside words too, the same on both sides of a comparison.
      {"noise", "noize"},
      {"ÉCRAN Ärger", "écran ärger"},
      {"already american color", "already american color"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(fold(in), want) << in;
}

TEST(Fold, GoesOnAfterAReplacementWithoutOverlaps) {
  // "grey" takes the "y" that "yse" would have needed.
  EXPECT_EQ(fold("greyse"), "grayse");
  EXPECT_EQ(fold("colourcolour"), "colorcolor");
  EXPECT_EQ(fold("rising"), "rizing");
}

TEST(Fold, PassesBytesThatAreNotUtf8Unchanged) {
  // The literal is split because a hex escape takes in as many hex digits as follow, and B is one.
  EXPECT_EQ(fold("A\xff"
                 "B"),
            "a\xff"
            "b");
  // A lead byte with nothing after it: decoding must not run past the end.
  EXPECT_EQ(fold("\xc3"), "\xc3");
}

TEST(Stem, CutsSuffixesAsTheRulesSay) {
  // In "uses", cutting "es" would leave 2 bytes, so only the "s" goes, and "use" is then too short
  // to lose its "e". "trimming" loses "ing", then one of the doubled m's. "glasses" and "glass"
  // meet at "glas" by different cuts.
  const std::pair<const char*, const char*> cases[] = {
      {"running", "run"},
      {"trimming", "trim"},
      {"fades", "fad"},
      {"fade", "fad"},
      {"fading", "fad"},
      {"faded", "fad"},
      {"clips", "clip"},
      {"boxes", "box"},
      {"uses", "use"},
      {"speed", "spe"},
      {"glasses", "glas"},
      {"glass", "glas"},
      {"bus", "bus"},
      {"still", "stil"},
      {"slow", "slow"},
      {"4k", "4k"},
      // A cut that would leave fewer than 3 bytes is passed over.
      {"sing", "sing"},
      {"red", "red"},
      {"use", "use"},
      {"bed", "bed"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(stem(in), want) << in;
}

TEST(WordsOf, SplitsAtAnythingButLettersAndDigits) {
  using W = std::vector<std::string>;
  EXPECT_EQ(wordsOf("clip.trim"), (W{"clip", "trim"}));
  EXPECT_EQ(wordsOf("Slow-Motion_4K!"), (W{"slow", "motion", "4k"}));
  EXPECT_EQ(wordsOf("  café au\tlait "), (W{"café", "au", "lait"}));
  // Arabic-Indic digits are decimal digits; a dash and a symbol are not.
  EXPECT_EQ(wordsOf("x٣y—z€"), (W{"x٣y", "z"}));
  // Separators alone give no words, not one empty word.
  EXPECT_EQ(wordsOf("...  "), W{});
}

TEST(StemsOf, FoldsSplitsAndStems) {
  using W = std::vector<std::string>;
  EXPECT_EQ(stemsOf("Fading Colours"), (W{"fad", "color"}));
  // The dot splits the name first; then "retime" loses its "e" and "speed" its "ed".
  EXPECT_EQ(stemsOf("retime.speed"), (W{"retim", "spe"}));
}

}  // namespace
}  // namespace tulvo::registry
