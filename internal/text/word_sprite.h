// A unit's sprite: its shaped glyphs as a coverage mask, then glow, shadow,
// outline and fill made from that mask. Drawn once per laid-out title, so
// frames only move and blend the sprites.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/text/face.h"
#include "internal/text/pic.h"
#include "internal/text/title_set.h"

namespace tulvo::text {

// The glyphs' 8-bit coverage on a W × H mask (rows from the top), the pen
// starting at x = m and the baseline at y = m + asc, both to 1/64 pixel
// toward zero. face is sized at the glyphs' size and used by this call
// alone while it runs; glyphs FreeType cannot draw are left out.
std::vector<uint8_t> glyphMask(const RasterFace& face, const std::vector<Glyph>& glyphs, int W, int H,
                               int m, double asc);

// The W × H sprite of body (coverage 0..1 a pixel) under title t at px:
// glow, shadow, outline and fill, bottom to top; fill in colour c unless
// t.color is "none", which leaves the outline's ring alone.
Pic paintWord(const std::vector<float>& body, int W, int H, const engine::Title& t, double px,
              const std::array<float, 3>& c);

// The sprite of unit u of the set in colour c, u.sprW × u.sprH with the
// set's margin; face is the set's face sized at the set's px.
Pic drawWord(const RasterFace& face, const titleSet& set, const unit& u, const std::array<float, 3>& c);

}  // namespace tulvo::text
