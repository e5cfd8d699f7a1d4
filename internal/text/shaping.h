// Shaping words with HarfBuzz, and splitting text into runs of one
// direction with ICU's bidi algorithm. Everything here is in HarfBuzz's
// units for a font at a scale of px × 64: 1/64 pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct hb_font_t;

namespace tulvo::text {

// One glyph as the shaper places it.
struct ShapedGlyph {
  uint32_t id = 0;         // glyph index in the face; 0 where the face has none
  uint32_t cluster = 0;    // byte offset of its cluster in the shaped text
  int32_t ax = 0, ay = 0;  // advance
  int32_t dx = 0, dy = 0;  // offset from the pen; y grows upwards

  bool operator==(const ShapedGlyph&) const = default;
};

// The bytes [begin, end) of a text, read in one direction.
struct BidiRun {
  std::size_t begin = 0, end = 0;
  bool rtl = false;

  bool operator==(const BidiRun&) const = default;
};

// Whether a paragraph of text reads right to left: by its first strongly
// directed character, left to right when it has none.
bool ReadsRightToLeft(std::string_view text);

// The text's runs of one direction in visual order (leftmost first), for a
// paragraph of the given direction. Bytes that are not UTF-8 count as
// U+FFFD; an empty text has no runs.
std::vector<BidiRun> BidiRuns(std::string_view text, bool rtl);

// The bidi embedding level of each word of a paragraph, given by the byte
// offset of its first character: even reads left to right, odd right to
// left.
std::vector<uint8_t> WordLevels(std::string_view text, const std::vector<std::size_t>& starts,
                                bool rtl);

// The visual order (leftmost first) of the items at these levels, as their
// indexes.
std::vector<int32_t> VisualOrder(const std::vector<uint8_t>& levels);

// The glyphs of a word in visual order (leftmost first): each bidi run
// shaped with its own direction and script, the whole word as context, a
// letter and its marks one cluster. A character the face has no glyph for
// keeps glyph 0 but advances as "?" does.
std::vector<ShapedGlyph> ShapeWord(hb_font_t* font, std::string_view word, bool rtl);

}  // namespace tulvo::text
