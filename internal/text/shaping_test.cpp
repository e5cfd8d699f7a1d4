/*
 * Checks ShapeWord against the hb-shape program, and the bidi functions against runs worked out by
 * hand. For the comparison a case yields both a font file, which hb-shape reads, and a face, which
 * ShapeWord uses at the same pixel size; the text is split at spaces and each word's glyphs must
 * agree in index, cluster and position. Machine fonts come from the font scan, while the embedded
 * one is first written to a temporary directory. The comparison needs hb-shape and the named fonts
 * on the machine and fails without them.
 */
#include "internal/text/shaping.h"

#include <hb.h>

#include <cmath>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"
#include "internal/text/face.h"
#include "internal/text/fonts.h"
#include "internal/text/fonts_found.h"

namespace tulvo::text {
namespace {

// A font the machine scan finds, with its file for hb-shape.
struct found {
  std::string path;
  // Null when the lookup failed, which the comparison checks before it shapes anything.
  FaceRef face;
};

// An embedded face, written out for hb-shape.
found embedded(const testdir::TempDir& dir, const std::string& id, const std::string& file) {
  auto bytes = FontFile(file);
  EXPECT_TRUE(bytes) << file;
  // EXPECT_TRUE records a failure but runs on, so this return keeps *bytes from being read when
  // there is none.
  if (!bytes) return {};
  // The unnamed stream is closed at the end of this statement, so the whole file is written before
  // hb-shape opens it.
  std::ofstream(dir / file, std::ios::binary) << *bytes;
  auto face = FaceOf(id, false);
  EXPECT_TRUE(face) << id;
  return {dir / file, face ? *face : nullptr};
}

found foundFont(const std::string& id) {
  for (const FoundFont& f : ListFonts(false)) {
    if (f.id == id) return {f.path, UserFace(id)};
  }
  // Marks the test as failed without leaving it; the caller gets a found with no face.
  ADD_FAILURE() << id << " is not among the machine's fonts";
  return {};
}

// hb-shape's glyphs for the word at a scale of px × 64, clusters as bytes.
std::vector<ShapedGlyph> hbShape(const std::string& font, double px, const std::string& word) {
  // The size is rounded to whole units: 33.3 px gives 2131.2, passed as 2131. Without glyph names
  // "g" is a numeric index, which reading it as uint32_t below relies on.
  osproc::Command cmd{
      .program = "hb-shape",
      .args = {"--font-size=" + std::to_string(std::lround(px * 64)), "--no-glyph-names",
               "--utf8-clusters", "--output-format=json", font, word},
      .env = std::vector<std::string>{"LC_ALL=C.UTF-8"}};
  osproc::Ran ran = osproc::Run(std::stop_token{}, osproc::ProbeTime, cmd, osproc::Collect::output);
  EXPECT_TRUE(ran.status) << ran.status.error().message();
  std::vector<ShapedGlyph> out;
  for (const auto& g : nlohmann::json::parse(ran.output)) {
    // The braces fill ShapedGlyph by position, so this order must follow its members.
    out.push_back({g["g"].get<uint32_t>(), g["cl"].get<uint32_t>(), g["ax"].get<int32_t>(),
                   g["ay"].get<int32_t>(), g["dx"].get<int32_t>(), g["dy"].get<int32_t>()});
  }
  return out;
}

// Splits at spaces and drops empty pieces: "a  b" gives "a" and "b". The last word ends at
// text.size(), which puts at one past the size and ends the loop.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t space = text.find(' ', at);
    if (space == std::string::npos) space = text.size();
    if (space > at) words.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  return words;
}

TEST(ShapeWord, MatchesHbShape) {
  struct Case {
    const char* name;
    std::string font;
    std::string text;
    double px;
  };
  const Case cases[] = {
      {"arabic", "user:amiri-regular", "مرحبا بالعالم", 72},
      {"hindi", "user:lohit-devanagari", "नमस्ते दुनिया", 50},
      {"vietnamese nfc", "user:inter-regular", "Ti\u1EBFng Vi\u1EC7t", 100},
      {"vietnamese nfd", "user:inter-regular", "Tie\u0302\u0301ng Vie\u0323\u0302t", 100},
      {"embedded nfc", "inter-semibold", "Ti\u1EBFng Vi\u1EC7t", 100},
      {"embedded nfd", "inter-semibold", "Tie\u0302\u0301ng Vie\u0323\u0302t", 100},
      {"fraction of a pixel", "user:inter-regular", "Ti\u1EBFng", 33.3},
  };
  testdir::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    found font = c.font.starts_with("user:") ? foundFont(c.font)
                                             : embedded(dir, c.font, "Inter-SemiBold.ttf");
    ASSERT_TRUE(font.face);
    SizedFace sized = font.face->At(c.px);
    // Taken from the whole text, while hb-shape guesses a direction from each word alone. The two
    // agree here because each case keeps to one direction.
    bool rtl = ReadsRightToLeft(c.text);
    for (const std::string& word : wordsOf(c.text)) {
      SCOPED_TRACE(word);
      std::vector<ShapedGlyph> ours = ShapeWord(sized.font.get(), word, rtl);
      EXPECT_EQ(ours, hbShape(font.path, c.px, word));
      // Two empty lists would compare equal, so an empty result has to fail by itself.
      EXPECT_FALSE(ours.empty());
    }
  }
}

TEST(ShapeWord, MarksJoinTheirLetterAndJoinedFormsStay) {
  // NFD ế is e with two marks: one cluster, so the glyphs after T and i
  // share the cluster of the e.
  SizedFace inter = foundFont("user:inter-regular").face->At(100);
  auto nfd = ShapeWord(inter.font.get(), "Tie\u0302\u0301ng", false);
  std::vector<uint32_t> clusters;
  for (const auto& g : nfd) clusters.push_back(g.cluster);
  // Five is the fewest possible: T, i, one glyph for the whole ế, n and g. The loop skips two
  // glyphs at each end, so it holds whether the font composes the letter or places its marks as
  // glyphs of their own.
  ASSERT_GE(clusters.size(), 5u);
  for (std::size_t i = 2; i + 2 < clusters.size(); i++) EXPECT_EQ(clusters[i], 2u);
  EXPECT_EQ(clusters.back(), 8u);  // g, after e and its two 2-byte marks, and n

  // Arabic comes out right to left: the first letter's cluster is rightmost.
  SizedFace amiri = foundFont("user:amiri-regular").face->At(72);
  auto arabic = ShapeWord(amiri.font.get(), "مرحبا", true);
  ASSERT_FALSE(arabic.empty());
  EXPECT_EQ(arabic.back().cluster, 0u);
  EXPECT_GT(arabic.front().cluster, 0u);
}

TEST(ShapeWord, MissingGlyphAdvancesAsQuestionMark) {
  SizedFace inter = foundFont("user:inter-regular").face->At(40);
  hb_codepoint_t question = 0;
  ASSERT_TRUE(hb_font_get_nominal_glyph(inter.font.get(), '?', &question));
  // The paragraph reads left to right, so "a" stays at index 0 and the Arabic letter follows at
  // index 1.
  auto shaped = ShapeWord(inter.font.get(), "a\u0628", false);  // Inter has no Arabic
  ASSERT_EQ(shaped.size(), 2u);
  EXPECT_NE(shaped[0].id, 0u);
  EXPECT_EQ(shaped[1].id, 0u);
  EXPECT_EQ(shaped[1].ax, hb_font_get_glyph_h_advance(inter.font.get(), question));
  EXPECT_TRUE(ShapeWord(inter.font.get(), "", false).empty());
}

TEST(Bidi, DirectionAndRuns) {
  EXPECT_TRUE(ReadsRightToLeft("مرحبا بالعالم"));
  EXPECT_TRUE(ReadsRightToLeft("123 مرحبا abc"));  // digits are not strong
  EXPECT_FALSE(ReadsRightToLeft("abc مرحبا"));
  EXPECT_FALSE(ReadsRightToLeft("123"));
  EXPECT_FALSE(ReadsRightToLeft(""));

  struct Case {
    const char* name;
    std::string text;
    bool rtl;
    // A space between opposite directions takes the paragraph's. In "ab مرحبا cd" both spaces read
    // left to right, giving [0, 3) and [13, 16); in the Arabic line the space at byte 10 joins the
    // Arabic run, [0, 11). Offsets count the bytes as given, so the bad byte adds one, not the
    // three of U+FFFD in UTF-8.
    std::vector<BidiRun> runs;
  };
  // مرحبا is 10 bytes.
  const Case cases[] = {
      {"latin", "abc", false, {{0, 3, false}}},
      {"arabic in a latin line",
       "ab مرحبا cd",
       false,
       {{0, 3, false}, {3, 13, true}, {13, 16, false}}},
      {"latin in an arabic line", "مرحبا abc", true, {{11, 14, false}, {0, 11, true}}},
      {"empty", "", false, {}},
      {"bad bytes count as one character",
       "a\xff"
       "b",
       false,
       {{0, 3, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BidiRuns(c.text, c.rtl), c.runs);
  }
}

}  // namespace
}  // namespace tulvo::text
