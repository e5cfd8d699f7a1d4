// The light effects of a clip's chain: glow, drop shadow, and the light
// looks halation and flare, with the two steps the looks share.
#pragma once

#include <array>

#include "internal/engine/model/look.h"
#include "internal/text/pic.h"

namespace tulvo::render {

// Every picture here is w × h premultiplied RGBA, changed in place; k is the
// amount the chain hands over.

// The parts of the picture whose straight luma lies above 0.55, blurred by
// the effect's size (2 % of the height by default), tinted with its color
// unless that is empty, and added at 1.6 × k. It may raise the alpha of
// transparent pixels, so a title's glow shows over what lies below.
void glow(float* pic, int w, int h, const engine::Effect& e, double k);

// A soft shadow of the picture's shape behind it, offset by 0.6 × size of the
// height toward the effect's angle (straight down for 0), black unless the
// color names another; it fills only what the picture leaves transparent.
void dropShadow(float* pic, int w, int h, const engine::Effect& e, double k);

// The pixels whose straight luma rises above level, faded in over soft:
// a new picture, transparent elsewhere.
text::Pic brightOf(const float* pic, int w, int h, float level, float soft);

// Screens the light that reaches beyond the bright source (light − bright)
// onto the picture, mixing its own colour with colour by how, at strength;
// light, bright and the picture are of one size.
void addLight(const text::Pic& light, const text::Pic& bright, float* pic, float how,
              std::array<float, 3> colour, float strength);

// The red-orange glow film gets round its bright parts.
void halation(float* pic, int w, int h, const engine::Effect& e, double k);

// Streaks out of the brightest points, as an anamorphic lens draws them:
// across the frame, or up and down when the angle's sine passes 0.7.
void flare(float* pic, int w, int h, const engine::Effect& e, double k);

}  // namespace tulvo::render
