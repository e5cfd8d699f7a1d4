// Picture routines of the reference analysis: words on screen, palettes,
// a shot's contact sheet and the overview of every shot.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::reference {

// Whether a picture shows words, and the band they lie in as fractions
// of its height (0 and 0 when not).
struct refMark {
  bool On = false;
  double Y = 0, H = 0;
};

// rgb is w × h packed 8-bit R, G, B, rows from the top.
refMark WordsIn(const uint8_t* rgb, int w, int h);

struct Colour {
  double R = 0, G = 0, B = 0;  // 0 … 255
};

// At most k colours of the pixels as "#rrggbb", most used first.
std::vector<std::string> PaletteOf(const std::vector<Colour>& pixels, int k);

// A straight 8-bit RGBA picture, rows from the top.
struct Rgba {
  int W = 0, H = 0;
  std::vector<uint8_t> P;
};

// The pictures side by side, gap pixels apart, as a JPEG.
std::string sheetOf(const std::vector<Rgba>& pictures, int gap);

// sheetOf of the pictures (not empty) with a gap of 4, written to path.
errs::Status writeSheet(const std::string& path, const std::vector<Rgba>& pictures);

// One picture of each of the first 96 shots in a grid of up to 8 columns,
// as a JPEG; empty when no shot has a picture. pictures maps a shot's
// index to its pictures.
std::string overview(const std::map<int64_t, std::vector<Rgba>>& pictures, int64_t shots);

}  // namespace tulvo::reference
