// A title laid out once for one picture size: its units (the pieces that
// animate on their own) with the shaped glyphs each one draws, the boxes
// behind them, the dark band, the middles of the stagger groups and the
// path the text follows. A set is never changed after it is made, so any
// number of tasks may read one at once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/text/face.h"
#include "internal/text/pic.h"
#include "internal/text/title_path.h"

namespace tulvo::text {

// One shaped glyph. Positions are in 1/64 pixel from the pen's start on the
// baseline of the piece that holds it, with the shaper's offsets and the
// tracking between clusters already in; y grows downwards.
struct Glyph {
  uint32_t id = 0;       // glyph index in the face (0: the face lacks it)
  uint32_t cluster = 0;  // byte offset of its cluster in the shaped word
  int32_t x = 0;
  int32_t y = 0;

  bool operator==(const Glyph&) const = default;
};

// One independently animated piece of text at rest.
struct unit {
  std::string text;           // the piece: the whole text, a line, a word or a cluster
  std::vector<Glyph> glyphs;  // in visual order, from the piece's left edge
  double width = 0;           // its advance width in pixels

  // Its sprite: W × H with the set's margin of clear pixels on every side.
  int sprW = 0, sprH = 0;
  bool lit = false;            // the sprite itself is drawn in the highlight colour
  bool hasHi = false;          // a second sprite in the highlight colour is made
  Pic spr;                     // the sprite, premultiplied RGBA
  std::optional<Pic> hi;       // the same piece in the highlight colour
  std::optional<Pic> blurred;  // a blurred copy of spr, for a blur move

  double x = 0, y = 0;    // the sprite's top-left corner in the picture
  double cx = 0, cy = 0;  // the centre: middle of its advance, middle of ascent to descent
  int word = 0;           // word index in the whole text, from 0
  int line = 0;           // line index, from 0
  int group = 0;          // stagger group; units of a group scale about its middle
};

// A box behind the text, following the animation state of one unit.
struct textBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int unit = 0;
};

// One word placed on a line: its edges from the line's start in pixels.
// On a right-to-left line the first word lies rightmost.
struct laidWord {
  std::string text;
  double x0 = 0, x1 = 0;
  int index = 0;  // word index in the whole text
};

struct titleSet {
  engine::Title ti;
  int w = 0, h = 0;
  double px = 0;   // font size in pixels per em
  FaceRef face;    // what the units' glyphs index; none when there are no units
  double asc = 0;  // ascent and descent at px, both positive, in pixels
  double desc = 0;
  int margin = 0;               // clear pixels on every side of each sprite
  std::array<float, 3> fill{};  // colour of the sprites
  std::array<float, 3> hiColour{};
  bool blurs = false;  // every unit gets a blurred copy for a blur move

  std::vector<unit> units;  // reading order: line by line, word by word, piece by piece
  std::vector<textBox> boxes;
  int words = 0;
  std::string by;                             // grouping in force: "all", "line", "word" or "char"
  std::array<double, 2> band{};               // top and bottom edge of the dark band
  std::map<int, std::array<double, 2>> mids;  // group → its middle (x, y)

  std::optional<pathLine> lay;  // the path the text follows
  double along = 0;             // where the text starts on the path, in pixels
  double lift = 0;              // how far a unit's centre sits off the path
  double left = 0;              // x of the text's left edge in the laid-out block
};

}  // namespace tulvo::text
