/*
 * Turns shaped glyphs into a picture in two stages. FreeType first renders the glyphs into one
 * 8-bit coverage mask; that mask, scaled to 0..1, then yields the planes for glow, shadow, outline
 * and fill. Each plane holds one float a pixel and is laid over the picture in a single colour, so
 * the order of laying decides what covers what. Stroke width and shadow offset are fractions of px
 * and grow with the type.
 */
#include "internal/text/word_sprite.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "internal/text/blur.h"
#include "internal/text/colours.h"
#include "internal/text/edt.h"
#include "internal/text/over.h"

namespace tulvo::text {
namespace {

constexpr std::array<uint8_t, 4> black{0, 0, 0, 255};

// Lays colour c over pic wherever cov, scaled by k and held to 1, is above 0.
void layPlane(Pic& pic, const std::vector<float>& cov, float k, const std::array<float, 3>& c) {
  // pic needs a pixel, four floats, for each entry of cov.
  for (size_t i = 0; i < cov.size(); i++) {
    float a = std::min(1.0f, cov[i] * k);
    if (a > 0) OverColour(&pic.P[i * 4], c, a);
  }
}

// The plane moved right by dx and down by dy; what moves in is 0.
std::vector<float> shifted(const std::vector<float>& p, int w, int h, int dx, int dy) {
  std::vector<float> out(p.size(), 0.0f);
  // The bounds keep both ends inside the plane: with w = 10 and dx = 3, x runs 3..9 and reads
  // 0..6.
  for (int y = std::max(0, dy); y < std::min(h, h + dy); y++)
    for (int x = std::max(0, dx); x < std::min(w, w + dx); x++)
      out[size_t(y) * w + x] = p[size_t(y - dy) * w + (x - dx)];
  return out;
}

}  // namespace

std::vector<uint8_t> glyphMask(const RasterFace& face, const std::vector<Glyph>& glyphs, int W, int H,
                               int m, double asc) {
  // Negative sizes become 0 before the cast, which would otherwise make them huge.
  std::vector<uint8_t> mask(size_t(std::max(W, 0)) * size_t(std::max(H, 0)), 0);
  if (mask.empty() || !face) return mask;
  FT_Face ft = face.get();
  const int64_t penX = int64_t(m) * 64;
  const auto baseY = int64_t((m + asc) * 64);
  for (const Glyph& g : glyphs) {
    // The whole pixel of the glyph's origin, and its 1/64 fraction handed
    // to FreeType as a shift (FreeType's y runs upwards).
    int64_t gx = penX + g.x, gy = baseY + g.y;
    int64_t ix = gx >> 6, iy = gy >> 6;  // floor: the fractions stay in 0..63
    FT_Vector delta{FT_Pos(gx - ix * 64), FT_Pos(-(gy - iy * 64))};
    FT_Set_Transform(ft, nullptr, &delta);
    // NO_BITMAP asks for the outline, since FreeType's transform does not move embedded bitmaps.
    if (FT_Load_Glyph(ft, g.id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) != 0) continue;
    const FT_Bitmap& bm = ft->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
    // bitmap_top counts upwards from the baseline while mask rows count downwards, hence the
    // minus.
    int64_t left = ix + ft->glyph->bitmap_left, top = iy - ft->glyph->bitmap_top;
    for (unsigned r = 0; r < bm.rows; r++) {
      int64_t y = top + r;
      if (y < 0 || y >= H) continue;
      // Pitch is signed, so the row is cast to a signed type; an unsigned product would wrap for a
      // negative pitch.
      const uint8_t* src = bm.buffer + ptrdiff_t(r) * bm.pitch;
      for (unsigned col = 0; col < bm.width; col++) {
        int64_t x = left + col;
        if (x < 0 || x >= W || src[col] == 0) continue;
        // Over, so glyphs that touch (joined scripts, marks) do not add up
        // past full coverage.
        uint8_t& d = mask[size_t(y) * W + size_t(x)];
        // For example 128 over 128 gives 256 - 64 = 192, and 255 stays 255 whatever comes over it.
        d = uint8_t(d + src[col] - (d * src[col] + 127) / 255);
      }
    }
  }
  // The transform stays with the face, so the last glyph's shift would carry over to the next use.
  FT_Set_Transform(ft, nullptr, nullptr);
  return mask;
}

Pic paintWord(const std::vector<float>& body, int W, int H, const engine::Title& t, double px,
              const std::array<float, 3>& c) {
  const bool hollow = t.color == "none";
  std::vector<float> outline = body;
  if (t.stroke > 0) {
    auto dist = edt(body, W, H);
    const double r = t.stroke * px;
    // With stroke 0.1 at px 100, r is 10: a pixel at distance 10 gets 0.5, one at 11 gets 0.
    for (size_t i = 0; i < outline.size(); i++)
      outline[i] = std::max(body[i], float(std::clamp(0.5 + r - dist[i], 0.0, 1.0)));
  }
  // Glow and shadow are made from solid, so for hollow text they come from the ring and not from
  // the letter's full shape.
  std::vector<float> solid = outline;
  if (hollow)
    for (size_t i = 0; i < solid.size(); i++) solid[i] = std::max(0.0f, outline[i] - body[i]);

  Pic pic = NewPic(W, H);
  if (t.glow > 0) {
    // The blur works in place, and solid is still needed for the shadow and the outline.
    auto g = solid;
    BlurPlane(g.data(), W, H, t.glow * px * 0.14);
    auto def = HexRGBA(hollow ? t.stroke_color : t.color);
    layPlane(pic, g, float(0.4 + t.glow), RGBOf(t.glow_color, def));
  }
  if (t.shadow > 0) {
    const double sx = t.shadow_hard ? 0.05 * px : 0.03 * px;
    // Halves round away from zero: at px 50 a soft shadow moves by 1.5 and 2.5, which become 2 and
    // 3.
    auto sh = shifted(solid, W, H, int(std::round(sx)), int(std::round(0.05 * px)));
    float k;
    if (t.shadow_hard) {
      BlurPlane(sh.data(), W, H, 0.6);
      k = float(std::min(1.0, 1.25 * t.shadow));
    } else {
      BlurPlane(sh.data(), W, H, 0.08 * px * t.shadow + 0.5);
      // Soft shadows level off at 0.85, reached when shadow is about 0.71; hard ones reach 1 at
      // 0.8.
      k = float(0.85 * std::min(1.0, 1.4 * t.shadow));
    }
    layPlane(pic, sh, k, RGBOf(t.shadow_color, black));
  }
  // For filled text solid includes the body, so the fill's soft edge blends into the stroke colour
  // and not into the glow or shadow.
  if (t.stroke > 0) layPlane(pic, solid, 1, RGBOf(t.stroke_color, black));
  if (!hollow) layPlane(pic, body, 1, c);
  return pic;
}

Pic drawWord(const RasterFace& face, const titleSet& set, const unit& u, const std::array<float, 3>& c) {
  auto mask = glyphMask(face, u.glyphs, u.sprW, u.sprH, set.margin, set.asc);
  std::vector<float> body(mask.size());
  for (size_t i = 0; i < mask.size(); i++) body[i] = mask[i] / 255.0f;
  return paintWord(body, u.sprW, u.sprH, set.ti, set.px, c);
}

}  // namespace tulvo::text
