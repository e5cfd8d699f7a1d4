// A parsed font face: the bytes of its file, its place in the file and its
// name entries, with the HarfBuzz and FreeType objects the layout and the
// drawing make from it at a size.
//
// Threads: a Face and the HarfBuzz font of a SizedFace are only read once
// made and may be shared by every task. FreeType's library object is not
// thread-safe: one library serves the process and one lock guards making
// and freeing FreeType faces (FT_New_Memory_Face, FT_Done_Face); a
// RasterFace is used by one task at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/errs/error.h"

struct FT_FaceRec_;
struct hb_face_t;
struct hb_font_t;

namespace tulvo::text {

// The most a font file may hold: a file in a font folder is read whole,
// and a larger one is no font anyone means to draw titles with.
inline constexpr std::size_t kFontFileLimit = std::size_t{64} << 20;

struct HbFontFree {
  void operator()(hb_font_t* font) const;
};
using HbFont = std::unique_ptr<hb_font_t, HbFontFree>;

struct FtFaceFree {
  void operator()(FT_FaceRec_* face) const;
};
using RasterFace = std::unique_ptr<FT_FaceRec_, FtFaceFree>;

// A face at a size in pixels per em (72 dots per inch), unhinted. The font
// has HarfBuzz's own OpenType functions at a scale of px × 64, so shaped
// positions are in 1/64 pixel, as hb-shape gives them at that font size.
struct SizedFace {
  double px = 0;
  double ascent = 0;   // pixels above the baseline
  double descent = 0;  // pixels below the baseline, positive
  double gap = 0;      // the line gap the font asks for, in pixels
  HbFont font;
};

class Face {
 public:
  // Use ParseFace or ReadFaces; public for std::make_shared.
  Face(std::shared_ptr<const std::string> bytes, int index, hb_face_t* hb);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  std::shared_ptr<const std::string> bytes;  // the whole font file
  int index = 0;                             // the face's place in its file
  std::string family;                        // name entry 1
  std::string style;                         // name entry 2
  std::string full;                          // name entry 4

  // The face's HarfBuzz face; it keeps the bytes alive on its own.
  hb_face_t* Hb() const { return hb_; }
  // Design units per em.
  unsigned Upem() const;
  // The HarfBuzz font at px, with its vertical metrics.
  SizedFace At(double px) const;
  // A FreeType face at px (26.6 units of px × 64) for drawing glyph
  // coverage; load glyphs with FT_LOAD_NO_HINTING. FreeType's error when
  // it cannot be made or sized.
  errs::Result<RasterFace> Raster(double px) const;

 private:
  hb_face_t* hb_;
};

using FaceRef = std::shared_ptr<const Face>;

// The face at index of a font file's bytes, parsed by FreeType (which must
// accept it) and named by its name entries; the parser's refusal otherwise.
errs::Result<FaceRef> ParseFace(std::shared_ptr<const std::string> bytes, int index);

// The faces of a font file: one for a single font; for a collection (".ttc"
// or ".otc" in any case) every face that parses, in order, each keeping its
// index. None when the file is not a regular file of at most kFontFileLimit
// bytes, cannot be read or does not parse.
std::vector<FaceRef> ReadFaces(const std::string& path);

}  // namespace tulvo::text
