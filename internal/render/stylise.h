// The colour and stylise effects of a clip's chain. Each works in place on
// the w × h premultiplied RGBA picture at strength k, which the chain has
// clamped to 1 where the effect asks it; only rgb_split changes alpha.
#pragma once

#include <cstdint>

#include "internal/engine/model/look.h"

namespace tulvo::render {

// The negative of each straight colour, kept premultiplied.
void invert(float* pic, int w, int h, const engine::Effect& e, double k);

// Colour mixed toward its luma.
void mono(float* pic, int w, int h, const engine::Effect& e, double k);

// Greys all but the hue of `color` (red by default) within `size` of it.
void colorPop(float* pic, int w, int h, const engine::Effect& e, double k);

// Black and the light `color` (white by default), split at the luma `size`.
void inkOf(float* pic, int w, int h, const engine::Effect& e, double k);

// Glowing Sobel outlines on black, tinted with `color` unless that is empty
// or "none".
void edgesOf(float* pic, int w, int h, const engine::Effect& e, double k);

// Comic dots on a grid turned by 45°, cells of `size` of the height.
void halftone(float* pic, int w, int h, const engine::Effect& e, double k);

// Red and blue parted from green by 2 % of the width per unit of amount,
// along `angle` degrees.
void rgbSplit(float* pic, int w, int h, const engine::Effect& e, double amount);

// Corners darkened; amounts above 1 drive them below black.
void vignette(float* pic, int w, int h, const engine::Effect& e, double amount);

// Film grain that depends only on the pixel and the timeline frame.
void grain(float* pic, int w, int h, const engine::Effect& e, double amount, int64_t frame);

}  // namespace tulvo::render
