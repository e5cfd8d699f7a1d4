/*
 * Lays out titles in installed Inter, Amiri and Lohit fonts and checks the geometry that comes
 * back. The large table pairs a title and a picture size with a check; one loop at its end runs
 * layTitle on each and hands the set to that check. Expected places are mostly worked out from the
 * set's own px, asc, desc and unit widths, so few glyph measures are written down. Further tests
 * call the shaping functions directly for tracking, go through right-to-left and Indic words, and
 * pin the text of the cache key. The font files must exist at the paths below.
 */
#include "internal/text/layout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/text/shaping.h"

namespace tulvo::text {
namespace {

const std::string kInter = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
const std::string kAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
const std::string kLohit = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";

// Null after a recorded failure when the file gives no face. EXPECT_ is used because gtest's
// ASSERT_ returns without a value and so cannot stand in a function that returns one.
FaceRef faceOf(const std::string& path) {
  auto faces = ReadFaces(path);
  EXPECT_FALSE(faces.empty()) << path;
  return faces.empty() ? nullptr : faces[0];
}

// Size is a share of the picture's height: at 1080 the start px is 0.08 × 1080 × 0.78 = 67.392.
// With y 0.5 the block is centred on the middle of the picture.
engine::Title titled(std::string text) {
  engine::Title t;
  t.text = std::move(text);
  t.size = 0.08;
  t.y = 0.5;
  return t;
}

// Left and right edge of a line's advances, from its units.
std::pair<double, double> lineSpan(const titleSet& set, int line) {
  // The bounds start inverted, so the first unit of the line sets both. A line without units
  // returns them as they are, and hi - lo is then hugely negative.
  double lo = 1e300, hi = -1e300;
  for (const unit& u : set.units) {
    if (u.line != line) continue;
    lo = std::min(lo, u.cx - u.width / 2);
    hi = std::max(hi, u.cx + u.width / 2);
  }
  return {lo, hi};
}

// The highest line index plus one, so an empty line between two others counts: "A\n\nB" gives 3
// from two units. A set without units gives 0.
int lineCount(const titleSet& set) {
  int n = 0;
  for (const unit& u : set.units) n = std::max(n, u.line + 1);
  return n;
}

// In the order the units are stored, which is reading order; for Arabic that runs from right to
// left on the picture.
std::vector<std::string> texts(const titleSet& set) {
  std::vector<std::string> out;
  for (const unit& u : set.units) out.push_back(u.text);
  return out;
}

TEST(LayTitle, Cases) {
  FaceRef inter = faceOf(kInter);
  // Stops here on a missing font, before a null face reaches layTitle.
  ASSERT_TRUE(inter);
  // Points are shares of the picture: this level line is 0.8 × 1920 = 1536 pixels long at that
  // width.
  const std::vector<engine::Point> path{{0.1, 0.5}, {0.9, 0.5}};
  struct Case {
    const char* name;
    engine::Title t;
    int w, h;
    std::function<void(const titleSet&)> check;
  };
  // Each case owns a copy of its title, so a block below can change its t and push it again
  // without touching the cases already in the table.
  std::vector<Case> cases;

  cases.push_back({"blank text has no units", titled(" \t\n "), 1920, 1080, [](const titleSet& s) {
                     EXPECT_TRUE(s.units.empty());
                     EXPECT_TRUE(s.boxes.empty());
                     EXPECT_FALSE(s.lay);
                     EXPECT_FALSE(s.face);
                   }});

  {
    std::string many;
    for (int i = 0; i < 40; i++) many += (i % 3 ? "word " : "longerword ");
    // The check captures by reference but runs after this block has closed. It may use inter,
    // which lives to the end of the test, but not many, which is gone by then.
    cases.push_back(
        {"width 0 at 1920 wraps at 1651.2", titled(many), 1920, 1080, [&](const titleSet& s) {
           const double limit = 0.86 * 1920;
           ASSERT_GT(lineCount(s), 2);
           SizedFace sized = inter->At(s.px);
           // Measured at the px the layout ended with, since the wrap is judged at that size.
           const double gap = measure(sized, " ", 0);
           for (int i = 0; i < lineCount(s); i++) {
             auto [lo, hi] = lineSpan(s, i);
             EXPECT_LE(hi - lo, limit + 1e-9) << "line " << i;
             // The last line has no following word to try against the limit.
             if (i + 1 == lineCount(s)) break;
             // The next line's first word would not have fitted.
             double next = 0;
             // Units are stored in reading order, so the first one found on line i + 1 is the word
             // that was pushed down. Adding it and a space must pass the limit, which shows that
             // no line was broken too early.
             for (const unit& u : s.units) {
               if (u.line == i + 1) {
                 next = u.width;
                 break;
               }
             }
             EXPECT_GT(hi - lo + gap + next, limit) << "line " << i;
           }
         }});
  }

  cases.push_back({"a word wider than the limit shrinks to 0.98 of it",
                   [] {
                     auto t = titled("Supercalifragilistic");
                     // The start px is 0.3 × 1000 × 0.78 = 234, at which the single word is wider
                     // than 0.86 × 1000 = 860. With no space to break at, only a smaller px can
                     // make it fit.
                     t.size = 0.3;
                     return t;
                   }(),
                   1000, 1000,
                   [](const titleSet& s) {
                     ASSERT_EQ(s.units.size(), 1u);
                     EXPECT_LT(s.px, 0.3 * 1000 * 0.78);
                     // The width must come out near 0.98 × 860 = 842.8 pixels, give or take 1.72.
                     EXPECT_NEAR(s.units[0].width / 860, 0.98, 0.002);
                   }});

  cases.push_back(
      {"CRLF gives two lines", titled("Hello\r\nWorld"), 1920, 1080, [](const titleSet& s) {
         // The carriage return must leave no trace in the first word, nor make a line of its own.
         EXPECT_EQ(texts(s), (std::vector<std::string>{"Hello", "World"}));
         ASSERT_EQ(lineCount(s), 2);
         // At px 67.392 the two lines lie 74.13 pixels apart.
         EXPECT_NEAR(s.units[1].cy - s.units[0].cy, 1.1 * s.px, 1e-9);
         // With no grouping asked for and no per moves, the whole title is one group.
         EXPECT_EQ(s.by, "all");
         EXPECT_FALSE(s.lay);
       }});

  cases.push_back({"CRLF on a path gives one line, by characters, in capitals",
                   [&] {
                     auto t = titled("Hello\r\nWorld");
                     t.path = path;
                     t.upper = true;
                     // Set to show that a path overrides the grouping asked for: the set comes
                     // back with "char".
                     t.by = "line";
                     return t;
                   }(),
                   1920, 1080,
                   [](const titleSet& s) {
                     EXPECT_EQ(lineCount(s), 1);
                     EXPECT_EQ(s.words, 2);
                     EXPECT_EQ(s.by, "char");
                     EXPECT_EQ(texts(s), (std::vector<std::string>{"H", "E", "L", "L", "O", "W",
                                                                   "O", "R", "L", "D"}));
                     // Group numbers run on across the word break: ten letters, groups 0 to 9.
                     EXPECT_EQ(s.units.back().group, 9);
                     ASSERT_TRUE(s.lay);
                     EXPECT_NEAR(s.lay->length, 0.8 * 1920, 1e-6);
                     auto [lo, hi] = lineSpan(s, 0);
                     EXPECT_NEAR(s.left, 960 - (hi - lo) / 2, 1e-6);
                     // The path's spare length is split evenly, so the text sits in the middle of
                     // the path.
                     EXPECT_NEAR(s.along, (s.lay->length - (hi - lo)) / 2, 1e-6);
                     // Half the difference of asc and desc is how far the middle of the line lies
                     // above the baseline, so that middle is what rides on the path.
                     EXPECT_NEAR(s.lift, (s.asc - s.desc) / 2, 1e-12);
                   }});

  cases.push_back({"an empty line moves the next down by a line height", titled("A\n\nB"), 1920,
                   1080, [](const titleSet& s) {
                     ASSERT_EQ(s.units.size(), 2u);
                     // The empty line makes no unit but still uses up index 1.
                     EXPECT_EQ(s.units[1].line, 2);
                     EXPECT_NEAR(s.units[1].cy - s.units[0].cy, 2 * 1.1 * s.px, 1e-9);
                     // Three lines centred on y: the band reaches 0.3 lines beyond.
                     EXPECT_NEAR(s.band[0], 540 - 1.5 * 1.1 * s.px - 0.33 * s.px, 1e-9);
                     // Half of three lines is 1.65 px, and 0.3 of a line adds 0.33 px, so the band
                     // reaches 1.98 px either side of y. At px 67.392 that is 133.4 pixels, from
                     // about 406.6 to 673.4.
                     EXPECT_NEAR(s.band[1], 540 + 1.5 * 1.1 * s.px + 0.33 * s.px, 1e-9);
                   }});

  // The plain product is 0.01 × 480 × 0.78 = 3.744, which is raised to the smallest px, 6.
  cases.push_back({"size 0.01 at 480 is px 6",
                   [] {
                     auto t = titled("tiny");
                     t.size = 0.01;
                     return t;
                   }(),
                   854, 480, [](const titleSet& s) { EXPECT_EQ(s.px, 6); }});

  // The wrap limit would be 0.86 × 0 = 0 here, and shrinking a word to fit it would leave nothing.
  // The px must stay at 0.08 × 1000 × 0.78 = 62.4.
  cases.push_back({"a picture without width keeps the start size", titled("wide"), 0, 1000,
                   [](const titleSet& s) {
                     EXPECT_NEAR(s.px, 0.08 * 1000 * 0.78, 1e-9);
                     ASSERT_EQ(s.units.size(), 1u);
                     EXPECT_GT(s.units[0].width, 0);
                   }});

  // An x of 0 counts as unset and gives right-aligned text its own edge at 0.92 of the width. Any
  // other x is the edge itself: 920 and 500 pixels on a picture 1000 wide.
  for (auto [x, edge] : {std::pair{0.0, 0.92}, std::pair{0.5, 0.5}}) {
    auto t = titled("Right here\nand there");
    t.align = "right";
    t.x = x;
    cases.push_back({x == 0 ? "right with x 0 ends at 0.92 w" : "right with x 0.5 ends at half", t,
                     1000, 500, [edge](const titleSet& s) {
                       for (int line : {0, 1})
                         EXPECT_NEAR(lineSpan(s, line).second, edge * 1000, 1e-9);
                     }});
  }

  {
    auto t = titled("one two\nthree");
    t.by = "word";
    t.per = {engine::UnitMove{.prop = "x"}};
    cases.push_back(
        {"word grouping with per moves stays word", t, 1920, 1080, [](const titleSet& s) {
           EXPECT_EQ(s.by, "word");
           std::vector<int> groups;
           for (const unit& u : s.units) groups.push_back(u.group);
           // Groups count on over the newline instead of starting again on the second line.
           EXPECT_EQ(groups, (std::vector<int>{0, 1, 2}));
           // A group of one unit scales about the unit's centre.
           for (const unit& u : s.units) {
             EXPECT_NEAR(s.mids.at(u.group)[0], u.cx, 1e-9);
             EXPECT_NEAR(s.mids.at(u.group)[1], u.cy, 1e-9);
           }
         }});
    // The per moves stay set, so the empty grouping has to turn into characters.
    t.by = "";
    cases.push_back(
        {"per moves without by group by characters", t, 1920, 1080, [](const titleSet& s) {
           EXPECT_EQ(s.by, "char");
           EXPECT_EQ(s.units.size(), 11u);
           EXPECT_EQ(s.units[6].text, "t");
           EXPECT_EQ(s.units[6].group, 6);
           EXPECT_EQ(s.units[6].word, 2);
           EXPECT_EQ(s.units[6].line, 1);
         }});
    t.per.clear();
    t.by = "line";
    cases.push_back({"line grouping: one middle a line", t, 1920, 1080, [](const titleSet& s) {
                       ASSERT_EQ(s.mids.size(), 2u);
                       auto [lo, hi] = lineSpan(s, 0);
                       // The middle spans the sprites less their margins: one
                       // pixel either side of the advances, rounded up.
                       EXPECT_NEAR(s.mids.at(0)[0], (lo + hi) / 2, 1.0);
                       // Units are still words under line grouping, so index 2 is "three", alone
                       // on the second line. Its own middle is then the group's middle.
                       EXPECT_NEAR(s.mids.at(1)[1], s.units[2].cy, 1e-9);
                       EXPECT_EQ(s.units[2].group, 1);
                     }});
  }

  {
    auto t = titled("say the word");
    // Words count from 0, so this picks "the".
    t.words = {1};
    cases.push_back({"a highlighted word is drawn lit", t, 1920, 1080, [](const titleSet& s) {
                       for (const unit& u : s.units) {
                         EXPECT_EQ(u.lit, u.word == 1) << u.text;
                         EXPECT_EQ(u.hasHi, u.word == 1) << u.text;
                       }
                     }});
    // The word picked above is left in place on purpose: a lit unit in this case would mean that
    // karaoke had read it.
    t.karaoke = true;
    cases.push_back({"karaoke gives every unit a highlight and ignores words", t, 1920, 1080,
                     [](const titleSet& s) {
                       for (const unit& u : s.units) {
                         EXPECT_FALSE(u.lit) << u.text;
                         EXPECT_TRUE(u.hasHi) << u.text;
                       }
                     }});
    // Both settings are undone, since either one alone would give units a highlight.
    t.karaoke = false;
    t.words.clear();
    cases.push_back({"no highlight sprites by default", t, 1920, 1080, [](const titleSet& s) {
                       for (const unit& u : s.units) EXPECT_FALSE(u.hasHi || u.lit) << u.text;
                     }});
  }

  for (std::string kind : {"word", "line", "block"}) {
    auto t = titled("ab cd\nefgh");
    t.box = kind;
    t.align = "left";
    cases.push_back({"boxes", t, 1000, 500, [kind](const titleSet& s) {
                       SCOPED_TRACE(kind);
                       // A unit's cy is the middle of its line's height, so half of asc + desc
                       // leads to the top and bottom edges.
                       const double top0 = s.units[0].cy - (s.asc + s.desc) / 2;
                       const double bottom1 = s.units[2].cy + (s.asc + s.desc) / 2;
                       if (kind == "word") {
                         ASSERT_EQ(s.boxes.size(), 3u);
                         // The units are "ab", "cd" and "efgh", and a word's box spans the
                         // advances of its own unit.
                         EXPECT_EQ(s.boxes[1].unit, 1);
                         EXPECT_NEAR(s.boxes[1].x0, s.units[1].cx - s.units[1].width / 2, 1e-9);
                         EXPECT_NEAR(s.boxes[1].x1, s.units[1].cx + s.units[1].width / 2, 1e-9);
                       } else if (kind == "line") {
                         ASSERT_EQ(s.boxes.size(), 2u);
                         // A line's box names the first unit on that line, here "efgh" at index 2.
                         EXPECT_EQ(s.boxes[1].unit, 2);
                         // Left-aligned text with x unset starts at 0.08 of the width, 80 pixels
                         // here.
                         EXPECT_NEAR(s.boxes[0].x0, 80, 1e-9);
                         EXPECT_NEAR(s.boxes[0].x1, lineSpan(s, 0).second, 1e-9);
                         EXPECT_NEAR(s.boxes[0].y0, top0, 1e-9);
                       } else {
                         ASSERT_EQ(s.boxes.size(), 1u);
                         EXPECT_EQ(s.boxes[0].unit, 0);
                         EXPECT_NEAR(s.boxes[0].x0, 80, 1e-9);
                         // The block's box is as wide as its widest line, whichever of the two
                         // that is in the font.
                         const double wl =
                             std::max(lineSpan(s, 0).second, lineSpan(s, 1).second) - 80;
                         EXPECT_NEAR(s.boxes[0].x1, 80 + wl, 1e-9);
                         EXPECT_NEAR(s.boxes[0].y0, top0, 1e-9);
                         EXPECT_NEAR(s.boxes[0].y1, bottom1, 1e-9);
                       }
                     }});
  }

  {
    auto t = titled("Ab");
    t.stroke = 0.1;
    t.shadow = 0.5;
    t.glow = 1;
    t.in = "blur";
    t.size = 100.0 / 0.78 / 1000;  // px 100
    cases.push_back({"sprite margin and size", t, 1000, 1000, [](const titleSet& s) {
                       ASSERT_NEAR(s.px, 100, 1e-9);
                       // ceil(10 + 12 + 8 + 42) + 2
                       EXPECT_EQ(s.margin, 74);
                       const unit& u = s.units[0];
                       // The advance width is rounded up, then gets the margin on both sides and 2
                       // pixels more: a width of 130.4 would give 131 + 148 + 2 = 281.
                       EXPECT_EQ(u.sprW, static_cast<int>(std::ceil(u.width)) + 2 * 74 + 2);
                       EXPECT_EQ(u.sprH, static_cast<int>(std::ceil(s.asc + s.desc)) + 2 * 74 + 2);
                       // The sprite's left edge lies one margin left of where the unit's advances
                       // start, so x and cx must move together.
                       EXPECT_NEAR(u.x, u.cx - u.width / 2 - 74, 1e-9);
                       EXPECT_TRUE(s.blurs);
                     }});
  }

  {
    // Some 2,700 characters: wrapped at the width, far taller than the frame.
    std::string essay;
    while (essay.size() < 2700) essay += "the quick brown fox jumps over a lazy dog ";
    // The middle, a place near the bottom and one near the top with wide leading: centred on the
    // last two, a block this tall would leave the frame unless it were moved as well as shrunk.
    for (auto [y, leading] : {std::pair{0.5, 0.0}, {0.85, 0.0}, {0.1, 2.0}}) {
      auto t = titled(essay);
      t.y = y;
      t.leading = leading;
      cases.push_back({"a text taller than the frame shrinks to lie inside it", t, 1920, 1080,
                       [y](const titleSet& s) {
                         SCOPED_TRACE(y);
                         ASSERT_GT(lineCount(s), 5);
                         EXPECT_LT(s.px, 0.08 * 1080 * 0.78);
                         double top = 1e300, bottom = -1e300;
                         for (const unit& u : s.units) {
                           top = std::min(top, u.cy - (s.asc + s.desc) / 2);
                           bottom = std::max(bottom, u.cy + (s.asc + s.desc) / 2);
                         }
                         // The lines must stay within the middle 0.9 of the height, 54 to 1026
                         // pixels here, and still fill more than 0.7 of that, 680.4 pixels.
                         EXPECT_GE(top, 0.05 * 1080 - 1e-6);
                         EXPECT_LE(bottom, 0.95 * 1080 + 1e-6);
                         // Shrunk to fit, not to nothing.
                         EXPECT_GT(bottom - top, 0.7 * 0.9 * 1080);
                         EXPECT_GE(s.band[0], 0);
                       }});
    }
    auto t = titled("one line\ntwo lines");
    // The second line's middle lands at about 1084.7, below the 1080 edge. A block short enough
    // for the frame is not pulled inside it; only one too tall is.
    t.y = 0.97;
    cases.push_back(
        {"a text that fits keeps its size and place", t, 1920, 1080, [](const titleSet& s) {
           EXPECT_NEAR(s.px, 0.08 * 1080 * 0.78, 1e-9);
           EXPECT_NEAR(s.units.back().cy - s.units[0].cy, 1.1 * s.px, 1e-9);
           EXPECT_NEAR((s.band[0] + s.band[1]) / 2, 0.97 * 1080, 1e-9);
         }});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed ASSERT_ inside a check leaves that check alone, so the loop goes on to the next
    // case.
    c.check(layTitle(c.t, c.w, c.h, inter));
  }
}

TEST(LayTitle, TrackingSpreadsClusters) {
  FaceRef inter = faceOf(kInter);
  SizedFace sized = inter->At(50);
  const double plain = measure(sized, "Tiếng", 0);
  // Five clusters have four gaps, each 2 pixels wider; nothing is added after the last.
  EXPECT_NEAR(measure(sized, "Tiếng", 2), plain + 4 * 2, 1e-9);
  // NFD marks join their letter: still five clusters.
  EXPECT_NEAR(measure(sized, "Tie\u0302\u0301ng", 2) - measure(sized, "Tie\u0302\u0301ng", 0), 8,
              1e-9);
  // A single cluster has no gap, so tracking must leave its width alone.
  EXPECT_EQ(measure(sized, "T", 5), measure(sized, "T", 0));

  shapedText word = shapeText(sized, "Tie\u0302\u0301ng", 2, false);
  // Pens step by each advance, plus the tracking (128/64) where a cluster
  // starts.
  ASSERT_EQ(word.glyphs.size(), word.pens.size());
  for (std::size_t i = 1; i < word.glyphs.size(); i++) {
    // Glyphs of one cluster share its number. A combining mark therefore gets no tracking before
    // it and stays on its letter.
    const bool starts = word.glyphs[i].cluster != word.glyphs[i - 1].cluster;
    EXPECT_EQ(word.pens[i] - word.pens[i - 1], word.advances[i - 1] + (starts ? 128 : 0)) << i;
  }
  // A mark takes the shaper's offset, y turned downwards: hb-shape gives
  // दु at 50 px as 343=0+1691|370=0@187,-169+0.
  shapedText du = shapeText(faceOf(kLohit)->At(50), "दु", 2, false);
  ASSERT_EQ(du.glyphs.size(), 2u);
  // The mark belongs to the same cluster, so its pen is the plain advance of 1691 without the 128
  // of tracking, and the offset brings it to 1878.
  EXPECT_EQ(du.glyphs[1].x, 1691 + 187);
  EXPECT_EQ(du.glyphs[1].y, 169);
  auto pieces = charsOf(word, "Tie\u0302\u0301ng", 2);
  std::vector<std::string> parts;
  for (const auto& p : pieces) parts.push_back(p.text);
  EXPECT_EQ(parts, (std::vector<std::string>{"T", "i", "e\u0302\u0301", "n", "g"}));
  // Each piece starts where the advances and tracking before it end.
  double at = 0;
  for (const auto& p : pieces) {
    EXPECT_NEAR(p.off, at, 1e-9) << p.text;
    at += p.width + 2;
  }
  // The loop adds tracking after the last piece too, which the word's width does not have.
  EXPECT_NEAR(at - 2, word.width, 1e-9);
}

TEST(LayTitle, RightToLeftAndJoinedScripts) {
  FaceRef amiri = faceOf(kAmiri);
  FaceRef lohit = faceOf(kLohit);
  ASSERT_TRUE(amiri && lohit);

  auto t = titled("مرحبا بالعالم");
  t.by = "word";
  titleSet words = layTitle(t, 1920, 1080, amiri);
  ASSERT_EQ(words.units.size(), 2u);
  EXPECT_EQ(words.units[0].text, "مرحبا");
  // The first word read is index 0 and lies furthest right.
  EXPECT_GT(words.units[0].cx, words.units[1].cx);
  // Centred: the line's span is still the block's middle.
  auto [lo, hi] = lineSpan(words, 0);
  EXPECT_NEAR((lo + hi) / 2, 960, 1e-9);

  // By characters the letters keep the joined forms of their word and
  // read from the right.
  t.by = "char";
  titleSet chars = layTitle(t, 1920, 1080, amiri);
  std::vector<uint32_t> fromPieces, fromWords;
  for (const unit& u : chars.units) {
    if (u.word != 0) continue;
    for (const Glyph& g : u.glyphs) fromPieces.push_back(g.id);
  }
  for (const Glyph& g : words.units[0].glyphs) fromWords.push_back(g.id);
  // Sorted because the two lists may hold the glyphs in different orders; what counts is that
  // splitting a word swaps none of them.
  std::sort(fromPieces.begin(), fromPieces.end());
  std::sort(fromWords.begin(), fromWords.end());
  EXPECT_EQ(fromPieces, fromWords);
  SizedFace sized = amiri->At(chars.px);
  // Shaped alone the letter takes its isolated form. Inside the word it joins its neighbours, so
  // an equal id would mean the characters had been shaped one by one.
  EXPECT_NE(shapeText(sized, "ح", 0, true).glyphs[0].id, [&] {
    for (const unit& u : chars.units) {
      if (u.text == "ح") return u.glyphs[0].id;
    }
    return 0u;
  }());
  // Units 0 to 4 are the five letters of the first word, each left of the one before.
  for (std::size_t i = 1; i < 5; i++) EXPECT_LT(chars.units[i].cx, chars.units[i - 1].cx);

  // Words of the other direction keep their bidi order: word indexes from
  // the leftmost word.
  struct Mixed {
    std::string text;
    std::vector<int> leftToRight;
  };
  // The first strong letter sets the direction of the line. In the second text it is Arabic, so
  // word 0 goes to the far right while "big world" keeps its own order to the left of it.
  const Mixed mixed[] = {
      {"Hello مرحبا بالعالم world", {0, 2, 1, 3}},
      {"مرحبا big world", {1, 2, 0}},
      {"بالعالم مرحبا", {1, 0}},
  };
  for (const Mixed& m : mixed) {
    SCOPED_TRACE(m.text);
    titleSet s = layTitle(titled(m.text), 1920, 1080, amiri);
    ASSERT_EQ(s.units.size(), m.leftToRight.size());
    for (std::size_t i = 1; i < m.leftToRight.size(); i++) {
      EXPECT_LT(s.units[static_cast<std::size_t>(m.leftToRight[i - 1])].cx,
                s.units[static_cast<std::size_t>(m.leftToRight[i])].cx);
    }
  }

  auto hindi = titled("नमस्ते दुनिया");
  hindi.by = "char";
  titleSet deva = layTitle(hindi, 1920, 1080, lohit);
  std::vector<std::string> second;
  for (const unit& u : deva.units) {
    if (u.word == 1) second.push_back(u.text);
  }
  // A vowel sign stays with its consonant, so six code points make three units.
  EXPECT_EQ(second, (std::vector<std::string>{"दु", "नि", "या"}));
  // ि is drawn before न, yet in the same unit.
  for (const unit& u : deva.units) {
    if (u.text == "नि") {
      EXPECT_EQ(u.glyphs.size(), 2u);
    }
  }
}

// SetCache looks layouts up by this key, so a field that changes the picture but not the key would
// bring back the layout of another title.
TEST(TitleKey, EveryFieldAndTheSize) {
  auto t = titled("Hi");
  const std::string key = titleKey(t, 1920, 1080);
  EXPECT_EQ(key, R"({"text":"Hi","size":0.08,"y":0.5,"color":""}|1920x1080)");
  EXPECT_NE(titleKey(t, 1080, 1920), key);
  // Stroke is absent from the key above while unset, so setting it must add to the key.
  t.stroke = 0.1;
  EXPECT_NE(titleKey(t, 1920, 1080), key);
}

}  // namespace
}  // namespace tulvo::text
