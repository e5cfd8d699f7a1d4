#include "internal/text/layout.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "internal/jsonform/record.h"
#include "internal/text/colours.h"
#include "internal/text/fonts.h"
#include "internal/text/shaping.h"
#include "internal/text/sprites.h"
#include "internal/text/word_sprite.h"

namespace tulvo::text {

namespace {

// Breaking white space: ICU's, which leaves out the no-break spaces.
bool isSpaceAt(std::string_view s, std::size_t& i) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t at = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(p, at, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(at);
  return c >= 0 && u_isWhitespace(c);
}

std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0, i = 0;
  bool inWord = false;
  while (i < line.size()) {
    std::size_t at = i;
    bool space = isSpaceAt(line, i);
    if (space && inWord) words.push_back(line.substr(start, at - start));
    if (!space && !inWord) start = at;
    inWord = !space;
  }
  if (inWord) words.push_back(line.substr(start));
  return words;
}

bool isBlank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!isSpaceAt(s, i)) return false;
  }
  return true;
}

std::string upper(const std::string& s) {
  std::string out;
  icu::UnicodeString::fromUTF8(s).toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// One line as laid out: its words in reading order, placed from its start.
struct laidLine {
  std::vector<laidWord> words;
  std::vector<shapedText> shaped;  // one a word
  std::vector<uint8_t> levels;     // one a word: its bidi level in its source line
  double width = 0;
  bool rtl = false;
};

struct laidLines {
  std::vector<laidLine> lines;
  double widest = 0;  // widest word
  int words = 0;
};

laidLines layLines(const std::string& text, const SizedFace& face, double tr, double limit) {
  laidLines out;
  const double gap = measure(face, " ", tr) + 2 * tr;
  // The words were placed in reading order; they stand in the bidi order
  // of their levels, so a right-to-left line reads from the right.
  auto end = [&](laidLine& line) {
    double x = 0;
    for (int32_t i : VisualOrder(line.levels)) {
      laidWord& w = line.words[static_cast<std::size_t>(i)];
      const double ww = w.x1 - w.x0;
      w.x0 = x;
      w.x1 = x + ww;
      x = w.x1 + gap;
    }
    bool rtl = line.rtl;
    out.lines.push_back(std::move(line));
    line = laidLine{.rtl = rtl};
  };
  std::size_t at = 0;
  while (true) {
    std::size_t feed = text.find('\n', at);
    std::string_view source = std::string_view(text).substr(
        at, feed == std::string::npos ? std::string::npos : feed - at);
    laidLine line{.rtl = ReadsRightToLeft(source)};
    const std::vector<std::string_view> words = wordsOf(source);
    std::vector<std::size_t> starts;
    for (std::string_view word : words)
      starts.push_back(static_cast<std::size_t>(word.data() - source.data()));
    const std::vector<uint8_t> levels = WordLevels(source, starts, line.rtl);
    for (std::size_t k = 0; k < words.size(); k++) {
      shapedText shaped = shapeText(face, words[k], tr, line.rtl);
      const double ww = shaped.width;
      out.widest = std::max(out.widest, ww);
      if (!line.words.empty() && line.width + gap + ww > limit) end(line);
      const double x0 = line.words.empty() ? 0 : line.width + gap;
      line.words.push_back({std::string(words[k]), x0, x0 + ww, out.words++});
      line.shaped.push_back(std::move(shaped));
      line.levels.push_back(levels[k]);
      line.width = x0 + ww;
    }
    end(line);
    if (feed == std::string::npos) break;
    at = feed + 1;
  }
  return out;
}

}  // namespace

shapedText shapeText(const SizedFace& face, std::string_view text, double tr, bool rtl) {
  shapedText out;
  const std::vector<ShapedGlyph> glyphs = ShapeWord(face.font.get(), text, rtl);
  const auto track = static_cast<int32_t>(64 * tr);
  int32_t pen = 0, penY = 0;
  int64_t advance = 0;
  int clusters = 0;
  out.glyphs.reserve(glyphs.size());
  out.pens.reserve(glyphs.size());
  out.advances.reserve(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); i++) {
    const ShapedGlyph& g = glyphs[i];
    if (i == 0 || g.cluster != glyphs[i - 1].cluster) {
      if (i > 0) pen += track;
      clusters++;
    }
    out.pens.push_back(pen);
    out.advances.push_back(g.ax);
    out.glyphs.push_back({g.id, g.cluster, pen + g.dx, -(penY + g.dy)});
    pen += g.ax;
    penY += g.ay;
    advance += g.ax;
  }
  out.width = static_cast<double>(advance) / 64;
  if (clusters >= 2) out.width += tr * (clusters - 1);
  return out;
}

double measure(const SizedFace& face, std::string_view text, double tr) {
  return shapeText(face, text, tr, ReadsRightToLeft(text)).width;
}

std::vector<charPiece> charsOf(const shapedText& shaped, std::string_view word, double tr) {
  // Per glyph, how many cluster starts lie left of its own: the pens hold
  // the tracking in whole 1/64 pixels, the offsets take it exactly.
  std::vector<int> before(shaped.glyphs.size());
  for (std::size_t i = 1; i < shaped.glyphs.size(); i++) {
    before[i] = before[i - 1] + (shaped.glyphs[i].cluster != shaped.glyphs[i - 1].cluster);
  }
  const auto track = static_cast<int32_t>(64 * tr);
  std::set<uint32_t> starts;
  for (const Glyph& g : shaped.glyphs) starts.insert(g.cluster);
  std::vector<charPiece> pieces;
  pieces.reserve(starts.size());
  for (auto it = starts.begin(); it != starts.end(); ++it) {
    auto next = std::next(it);
    const std::size_t end = next == starts.end() ? word.size() : *next;
    charPiece piece{.text = std::string(word.substr(*it, end - *it))};
    // A cluster's glyphs stand together; the first one is leftmost.
    int32_t left = 0;
    int64_t advance = 0;
    for (std::size_t i = 0; i < shaped.glyphs.size(); i++) {
      const Glyph& g = shaped.glyphs[i];
      if (g.cluster != *it) continue;
      if (piece.glyphs.empty()) {
        left = shaped.pens[i];
        piece.off = static_cast<double>(left - before[i] * track) / 64 + before[i] * tr;
      }
      piece.glyphs.push_back({g.id, g.cluster, g.x - left, g.y});
      advance += shaped.advances[i];
    }
    piece.width = static_cast<double>(advance) / 64;
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::string titleKey(const engine::Title& t, int w, int h) {
  return fmt::format("{}|{}x{}", jsonform::toJSON(t), w, h);
}

namespace {

// How far a line's letters reach past its line height above and below: a
// font's ascent and descent may together be taller than the line.
double overhang(double ascentDescent, double lineHeight) {
  return std::max(0.0, (ascentDescent - lineHeight) / 2);
}

// Each unit's sprite, its highlight sprite and its blurred copy, drawn once
// for every frame of the title. A face FreeType cannot size (it parsed the
// same bytes when the face was read) leaves the sprites empty.
void drawSprites(titleSet& set) {
  if (set.units.empty() || !set.face) return;
  auto raster = set.face->Raster(set.px);
  if (!raster) return;
  for (unit& u : set.units) {
    u.spr = drawWord(*raster, set, u, u.lit ? set.hiColour : set.fill);
    if (u.hasHi) u.hi = drawWord(*raster, set, u, set.hiColour);
    if (set.blurs) u.blurred = blurredPic(u.spr, 0.12 * set.px);
  }
}

}  // namespace

titleSet layTitle(const engine::Title& t, int w, int h, const FaceRef& face) {
  titleSet set{.ti = t, .w = w, .h = h};
  if (isBlank(t.text)) return set;
  set.face = face;

  const bool hasPath = t.path.size() >= 2;
  std::string text;
  text.reserve(t.text.size());
  for (char c : t.text) {
    if (c == '\r') continue;
    text.push_back(hasPath && c == '\n' ? ' ' : c);
  }
  if (t.upper) text = upper(text);

  double px = std::max(6.0, t.size * h * 0.78);
  const double limit = hasPath ? FLT_MAX : (t.width > 0 ? t.width : 0.86) * w;
  const double leading = t.leading > 0 ? t.leading : 1.1;
  // Lines that stack taller than the middle of the frame shrink the text as
  // a word too wide does, so that none is drawn past the frame's top or
  // bottom. Wrapped lines grow in number as the size grows: their height
  // goes about as the square of the size, hence the root.
  const double room = hasPath ? FLT_MAX : kTitleRoom * h;
  bool tallShrunk = false;
  SizedFace sized;
  double tr = 0;
  laidLines laid;
  for (int pass = 0; pass < 12; pass++) {
    sized = face->At(px);
    tr = t.tracking * px;
    laid = layLines(text, sized, tr, limit);
    double scale = 1;
    // Nothing fits a picture without width: shrinking would only drive the
    // size to nothing or below.
    if (laid.widest > limit && limit > 0 && pass < 5) scale = 0.98 * limit / laid.widest;
    const double tall = static_cast<double>(laid.lines.size()) * leading * px +
                        2 * overhang(sized.ascent + sized.descent, leading * px);
    if (tall > room && room > 0) {
      scale = std::min(scale, 0.98 * std::sqrt(room / tall));
      tallShrunk = true;
    }
    if (scale >= 1 || pass == 11) break;
    px *= scale;
  }
  set.px = px;
  set.words = laid.words;
  const double asc = sized.ascent, desc = sized.descent;
  set.asc = asc;
  set.desc = desc;
  double wl = 0;
  for (const laidLine& line : laid.lines) wl = std::max(wl, line.width);

  double g = 0.5 * w;
  if (t.x != 0) {
    g = t.x * w;
  } else if (t.align == "left") {
    g = 0.08 * w;
  } else if (t.align == "right") {
    g = 0.92 * w;
  }
  const auto n = static_cast<double>(laid.lines.size());
  const double lh = leading * px;
  double top = t.y * h - n * lh / 2;
  // A text shrunk to the frame's height is moved in to lie wholly inside
  // it, whatever its y.
  if (tallShrunk) {
    const double margin = (1 - kTitleRoom) / 2 * h + overhang(asc + desc, lh);
    top = std::max(margin, std::min(top, h - margin - n * lh));
  }
  set.band = {top - 0.3 * lh, top + n * lh + 0.3 * lh};

  const int o = static_cast<int>(
      std::ceil(t.stroke * px + 3 * 0.08 * t.shadow * px + 0.08 * px + 3 * 0.14 * t.glow * px));
  const int m = o + 2;
  set.margin = m;
  set.fill = RGBOf(t.color, {255, 255, 255, 255});
  set.hiColour = RGBOf(t.highlight, {255, 225, 77, 255});
  const std::set<int64_t> highlighted(t.words.begin(), t.words.end());
  const bool hiSprites = t.karaoke || !t.words.empty();
  set.blurs = t.in == "blur" || t.out == "blur";

  set.by = t.by.empty() ? (hasPath || !t.per.empty() ? "char" : "all") : t.by;
  if (hasPath) set.by = "char";

  const int sprH = static_cast<int>(std::ceil(asc + desc)) + 2 * m + 2;
  int pieceNo = 0;
  for (std::size_t i = 0; i < laid.lines.size(); i++) {
    const laidLine& line = laid.lines[i];
    const double lw = line.width;
    const double lx = t.align == "left" ? g : t.align == "right" ? g - lw : g - lw / 2;
    const double b = top + static_cast<double>(i) * lh + (lh + asc - desc) / 2;
    const int first = static_cast<int>(set.units.size());
    if (t.box == "line" && !line.words.empty()) {
      set.boxes.push_back({lx, b - asc, lx + lw, b + desc, first});
    }
    for (std::size_t k = 0; k < line.words.size(); k++) {
      const laidWord& word = line.words[k];
      const double wx = lx + word.x0;
      if (t.box == "word") {
        set.boxes.push_back(
            {wx, b - asc, lx + word.x1, b + desc, static_cast<int>(set.units.size())});
      }
      std::vector<charPiece> pieces;
      if (set.by == "char") {
        pieces = charsOf(line.shaped[k], word.text, tr);
      } else {
        pieces.push_back({word.text, 0, line.shaped[k].width, line.shaped[k].glyphs});
      }
      const bool lit = highlighted.contains(word.index);
      for (charPiece& piece : pieces) {
        unit u;
        u.text = std::move(piece.text);
        u.glyphs = std::move(piece.glyphs);
        u.width = piece.width;
        u.sprW = static_cast<int>(std::ceil(piece.width)) + 2 * m + 2;
        u.sprH = sprH;
        u.hasHi = hiSprites && (t.karaoke || lit);
        u.lit = lit && !t.karaoke;
        u.x = wx + piece.off - m;
        u.y = b - asc - m;
        u.cx = wx + piece.off + piece.width / 2;
        u.cy = b - (asc - desc) / 2;
        u.word = word.index;
        u.line = static_cast<int>(i);
        u.group = set.by == "all"    ? 0
                  : set.by == "line" ? static_cast<int>(i)
                  : set.by == "word" ? word.index
                                     : pieceNo;
        pieceNo++;
        set.units.push_back(std::move(u));
      }
    }
  }

  if (t.box == "block" && !set.units.empty()) {
    const double x0 = t.align == "left" ? g : t.align == "right" ? g - wl : g - wl / 2;
    const double inset = (lh - asc - desc) / 2;
    set.boxes.push_back({x0, top + inset, x0 + wl, top + n * lh - inset, 0});
  }

  drawSprites(set);

  std::map<int, std::array<double, 4>> spans;  // group → x0, x1, y0, y1
  for (const unit& u : set.units) {
    const double e = (u.sprW - 2.0 * m) / 2;
    auto [at, fresh] = spans.try_emplace(u.group, std::array{u.cx - e, u.cx + e, u.cy, u.cy});
    if (fresh) continue;
    auto& s = at->second;
    s = {std::min(s[0], u.cx - e), std::max(s[1], u.cx + e), std::min(s[2], u.cy),
         std::max(s[3], u.cy)};
  }
  for (const auto& [group, s] : spans) set.mids[group] = {(s[0] + s[1]) / 2, (s[2] + s[3]) / 2};

  if (hasPath) {
    set.lay = layPath(t.path, w, h);
    const double length = set.lay->length;
    set.lift = (asc - desc) / 2;
    if (t.align == "left") {
      set.along = 0;
      set.left = g;
    } else if (t.align == "right") {
      set.along = length - wl;
      set.left = g - wl;
    } else {
      set.along = (length - wl) / 2;
      set.left = g - wl / 2;
    }
  }
  return set;
}

errs::Result<titleSet> layTitle(const engine::Title& t, int w, int h) {
  // A blank title needs no face: it draws nothing but its fill.
  if (isBlank(t.text)) return titleSet{.ti = t, .w = w, .h = h};
  auto face = FaceOf(t.font, t.bold);
  if (!face) return face.error();
  return layTitle(t, w, h, *face);
}

}  // namespace tulvo::text
