// Laying a title out for one picture size: lines and words, the font size
// that fits, the units with their shaped glyphs, boxes, band, group
// middles and path (titleSet), and the cache of the sets laid out last.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/errs/error.h"
#include "internal/text/face.h"
#include "internal/text/title_set.h"

namespace tulvo::text {

// A text shaped at one size: its glyphs placed from its left edge with the
// tracking between clusters, with each glyph's pen start and advance.
struct shapedText {
  std::vector<Glyph> glyphs;
  std::vector<int32_t> pens;      // 1/64 pixel, one a glyph
  std::vector<int32_t> advances;  // 1/64 pixel, one a glyph
  double width = 0;               // advances plus tracking between clusters, in pixels
};

// The text shaped in a paragraph of the given direction, tracking tr pixels
// between clusters (whole 1/64 pixels toward zero in the glyph positions).
shapedText shapeText(const SizedFace& face, std::string_view text, double tr, bool rtl);

// The advance width of the text in pixels, read in its own direction.
double measure(const SizedFace& face, std::string_view text, double tr);

// One cluster of a shaped word: a letter with its marks, or the letters a
// ligature joins, keeping the glyph forms the word gave it.
struct charPiece {
  std::string text;
  double off = 0;             // its left edge from the word's, in pixels
  double width = 0;           // its glyphs' advances, in pixels
  std::vector<Glyph> glyphs;  // from the piece's own left edge
};

// The clusters of a word shaped by shapeText with tracking tr, in reading
// order.
std::vector<charPiece> charsOf(const shapedText& shaped, std::string_view word, double tr);

// The part of the picture's height a title's lines may stack to; a taller
// text is laid out smaller until it fits, and kept inside that part.
inline constexpr double kTitleRoom = 0.9;

// The cache key of a title at w × h: its JSON text, "|", w, "x", h.
std::string titleKey(const engine::Title& t, int w, int h);

// The title laid out in the face, without the cache.
titleSet layTitle(const engine::Title& t, int w, int h, const FaceRef& face);

// The title laid out in the face of its font (FaceOf), without the cache;
// FaceOf's error when that face does not parse.
errs::Result<titleSet> layTitle(const engine::Title& t, int w, int h);

}  // namespace tulvo::text
