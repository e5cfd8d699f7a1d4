/*
 * Converts UTF-8 to UTF-16 for ICU's bidirectional algorithm and maps the answers back to byte
 * offsets, while HarfBuzz shapes the UTF-8 bytes directly. ShapeWord cuts a word with BidiRuns and
 * shapes the runs one by one, so its glyphs come out from left to right. For whole words,
 * WordLevels gives one level per word, and VisualOrder turns such levels into an order on screen.
 * No state is kept between calls.
 */
#include "internal/text/shaping.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <new>

namespace tulvo::text {

namespace {

// The text in UTF-16 for ICU, with the byte offset of every UTF-16 unit and
// of the end.
struct utf16Text {
  std::vector<UChar> units;
  // One entry longer than units: "aé" gives 0, 1 and the end, 3.
  std::vector<std::size_t> bytes;
};

utf16Text toUTF16(std::string_view text) {
  utf16Text out;
  out.units.reserve(text.size());
  out.bytes.reserve(text.size() + 1);
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    std::size_t at = static_cast<std::size_t>(i);
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // Ill-formed bytes become the replacement character, still tied to the offset where they
    // began.
    if (c < 0) c = 0xFFFD;
    out.bytes.push_back(at);
    if (U16_LENGTH(c) == 2) {
      out.units.push_back(U16_LEAD(c));
      // Both halves of a surrogate pair carry their character's offset, which keeps units and
      // bytes in step.
      out.bytes.push_back(at);
      out.units.push_back(U16_TRAIL(c));
    } else {
      out.units.push_back(static_cast<UChar>(c));
    }
  }
  out.bytes.push_back(text.size());
  return out;
}

struct bidiClose {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

struct bufferFree {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

}  // namespace

bool ReadsRightToLeft(std::string_view text) {
  utf16Text u = toUTF16(text);
  // The first strongly directional character decides; text with none, such as digits alone, gives
  // false.
  return ubidi_getBaseDirection(u.units.data(), static_cast<int32_t>(u.units.size())) == UBIDI_RTL;
}

std::vector<BidiRun> BidiRuns(std::string_view text, bool rtl) {
  std::vector<BidiRun> runs;
  if (text.empty()) return runs;
  utf16Text u = toUTF16(text);
  std::unique_ptr<UBiDi, bidiClose> bidi(ubidi_open());
  UErrorCode err = U_ZERO_ERROR;
  // ICU keeps a pointer to the units, so u is declared before bidi and outlives it.
  ubidi_setPara(bidi.get(), u.units.data(), static_cast<int32_t>(u.units.size()), rtl ? 1 : 0,
                nullptr, &err);
  int32_t count = ubidi_countRuns(bidi.get(), &err);
  // With the arguments made here ICU fails only when it cannot allocate.
  if (U_FAILURE(err)) throw std::bad_alloc();
  runs.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    int32_t start = 0, length = 0;
    UBiDiDirection dir = ubidi_getVisualRun(bidi.get(), i, &start, &length);
    // Runs are ordered as seen from left to right, but their offsets follow the text: with rtl
    // set, "ab" and then two 2-byte Hebrew letters give bytes 2..6, then 0..2.
    runs.push_back({u.bytes[static_cast<std::size_t>(start)],
                    u.bytes[static_cast<std::size_t>(start + length)], dir == UBIDI_RTL});
  }
  return runs;
}

std::vector<uint8_t> WordLevels(std::string_view text, const std::vector<std::size_t>& starts,
                                bool rtl) {
  std::vector<uint8_t> levels(starts.size(), rtl ? 1 : 0);
  if (text.empty() || starts.empty()) return levels;
  utf16Text u = toUTF16(text);
  std::unique_ptr<UBiDi, bidiClose> bidi(ubidi_open());
  UErrorCode err = U_ZERO_ERROR;
  ubidi_setPara(bidi.get(), u.units.data(), static_cast<int32_t>(u.units.size()), rtl ? 1 : 0,
                nullptr, &err);
  if (U_FAILURE(err)) throw std::bad_alloc();
  for (std::size_t i = 0; i < starts.size(); i++) {
    // The first UTF-16 unit at or after the word's first byte.
    auto at = std::lower_bound(u.bytes.begin(), u.bytes.end() - 1, starts[i]);
    // A word that starts at the end of the text has no character to ask about and keeps the
    // paragraph's level.
    if (at == u.bytes.end() - 1) continue;
    levels[i] = ubidi_getLevelAt(bidi.get(), static_cast<int32_t>(at - u.bytes.begin()));
  }
  return levels;
}

// Entry i is the index of the word shown at place i: levels 0, 1, 1, 0 give 0, 2, 1, 3.
std::vector<int32_t> VisualOrder(const std::vector<uint8_t>& levels) {
  std::vector<int32_t> order(levels.size());
  if (levels.empty()) return order;
  ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), order.data());
  return order;
}

std::vector<ShapedGlyph> ShapeWord(hb_font_t* font, std::string_view word, bool rtl) {
  std::vector<ShapedGlyph> glyphs;
  std::vector<BidiRun> runs = BidiRuns(word, rtl);
  if (runs.empty()) return glyphs;
  hb_codepoint_t question = 0;
  bool hasQuestion = hb_font_get_nominal_glyph(font, '?', &question);
  hb_position_t questionAdvance = hasQuestion ? hb_font_get_glyph_h_advance(font, question) : 0;
  std::unique_ptr<hb_buffer_t, bufferFree> buf(hb_buffer_create());
  for (const BidiRun& run : runs) {
    hb_buffer_clear_contents(buf.get());
    hb_buffer_set_cluster_level(buf.get(), HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    // The whole word goes in with the run as a slice of it, so HarfBuzz sees the neighbouring
    // letters as context and clusters count bytes from the word's start.
    hb_buffer_add_utf8(buf.get(), word.data(), static_cast<int>(word.size()),
                       static_cast<unsigned>(run.begin), static_cast<int>(run.end - run.begin));
    hb_buffer_set_direction(buf.get(), run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // Fills in only what is still unset, so the direction must be set before this.
    hb_buffer_guess_segment_properties(buf.get());
    hb_shape(font, buf.get(), nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &n);
    for (unsigned i = 0; i < n; i++) {
      ShapedGlyph g{info[i].codepoint, info[i].cluster, pos[i].x_advance,
                    pos[i].y_advance,  pos[i].x_offset, pos[i].y_offset};
      // Glyph 0 means the font lacks the character; it keeps its id but takes the width of '?', if
      // the font has one.
      if (g.id == 0 && hasQuestion) g.ax = questionAdvance;
      glyphs.push_back(g);
    }
  }
  return glyphs;
}

}  // namespace tulvo::text
