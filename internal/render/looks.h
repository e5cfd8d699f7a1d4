// The looks: clip effects that give a picture a finished style, drawn the
// same on every playback and render of a frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"

namespace tulvo::render {

// The look kinds, in the order the page's reasons name them.
inline constexpr std::array<std::string_view, 7> LookKinds = {
    "halation", "flare", "scanlines", "glitch", "photocopy", "outline", "trail"};

// A clip's first effect of a kind with its amount at the frame being drawn;
// no effect and amount 0 when the clip lacks the kind.
struct FoundFX {
  const engine::Effect* fx = nullptr;
  double amount = 0;
};
using FXFinder = std::function<FoundFX(std::string_view kind)>;

// Every picture here is w × h premultiplied RGBA, changed in place; frame is
// the timeline frame and k the effect's raw amount.

// Halation, flare, photocopy, glitch and scanlines in that order, each whose
// amount is above 0.
void looksApply(float* pic, int w, int h, const engine::Clip& c, const FXFinder& find,
                int64_t frame);

// The outline, when its amount is above 0.
void outlineApply(float* pic, int w, int h, const FXFinder& find);

// Darkens rows in a cosine pattern whose period is the effect's size of the
// height (at least 2 pixels); with a speed it climbs speed / 8 of a period a
// frame.
void scanlines(float* pic, int w, int h, const engine::Effect& e, int64_t frame, double k);

// One band of rows a glitch tears sideways and splits into colours.
struct GlitchBand {
  int row = 0;     // the first row
  int height = 0;  // in rows
  int shift = 0;   // sideways, in pixels; negative moves left
  int split = 0;   // red and blue apart from green, in pixels

  bool operator==(const GlitchBand&) const = default;
};

// The frame's glitch bands, empty on frames that don't glitch: fixed by the
// clip id and the frame, held for the effect's speed in frames (2 for none),
// so the GPU path tears the same rows.
std::vector<GlitchBand> GlitchBands(int w, int h, const engine::Effect& e, int64_t frame,
                                    std::string_view clipID, double k);

// Moves each band's rows sideways, wrapping round the picture, with red and
// blue taken from either side of green.
void glitch(float* pic, int w, int h, const engine::Effect& e, int64_t frame,
            std::string_view clipID, double k);

// The clip id's 32-bit FNV-1a hash, which the glitch draws from.
uint32_t seedOf(std::string_view clipID);

// Hard ink on paper with grain and toner specks that change every third
// frame, the corners fading to paper.
void photocopy(float* pic, int w, int h, const engine::Effect& e, int64_t frame, double k);

// A line round the picture's shape, drawn only outside it.
void outline(float* pic, int w, int h, const engine::Effect& e, double k);

}  // namespace tulvo::render
