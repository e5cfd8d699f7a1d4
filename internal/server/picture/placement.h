// Where a layer's picture lands in the frame and how it is resampled there:
// the placement of a clip's transform, the box of frame pixels placements
// can touch, and drawing a picture through them with crop, rounded corners,
// mirrored tiling and the layer's grade.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "internal/engine/model/look.h"
#include "internal/server/core/xform.h"
#include "internal/server/picture/grade_program.h"
#include "internal/text/parallel.h"
#include "internal/text/pic.h"

namespace tulvo::picture {

using core::Xform;

// The placement of transform t for a picture fitted to fw × fh in a W × H
// frame; tilts and corner pins get a homography and its inverse.
Xform XfOf(const engine::Transform& t, double W, double H, double fw, double fh);

// An integer box of frame pixels, x0 ≤ x < x1, y0 ≤ y < y1; empty when
// x0 ≥ x1 or y0 ≥ y1.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// Calls px(i) for the index of each pixel of box b in a frame W pixels
// wide, its rows spread over the workers.
template <class Px>
void eachPixel(const Box& b, int W, const Px& px) {
  if (b.Empty()) return;
  text::Parallel(b.y1 - b.y0, [&](int lo, int hi) {
    for (int y = b.y0 + lo; y < b.y0 + hi; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(W);
      const std::size_t end = row + static_cast<std::size_t>(b.x1);
      for (std::size_t i = row + static_cast<std::size_t>(b.x0); i < end; ++i) px(i);
    }
  });
}

// The frame pixels the placements can touch, within the W × H frame; the
// whole frame when tiling. A placement with a non-finite size, centre, turn
// or matrix gives the empty box, so it draws nothing.
Box reach(std::span<const Xform> xs, int W, int H, bool tile);

// The visible part of a picture: left, top, right, bottom in 0..1.
struct Window {
  double c0 = 0, c1 = 0, c2 = 1, c3 = 1;
};

// The picture a layer is placed from: a float picture, or a decoder's
// rgba bytes (at least W × H × 4, straight alpha), each texel taken as the
// float picture render::Premult makes of them holds it, so that either
// draws the same bits and the bytes need no float picture.
struct Texels {
  // A float picture is its own texels.
  Texels(const text::Pic& p) : pic(&p), W(p.W), H(p.H) {}
  Texels(std::span<const uint8_t> bytes, int w, int h) : rgba(bytes), W(w), H(h) {}
  const text::Pic* pic = nullptr;
  std::span<const uint8_t> rgba;
  int W = 0, H = 0;
};

// Resamples pic through the placements (several for motion blur, each a
// share of the coverage) and lays it over dst, W × H premultiplied RGBA.
// radius rounds the corners (a part of the cropped picture's shorter side);
// grade, when set, grades the sampled colour; tile repeats the cropped
// picture mirrored over the whole frame.
void Place(float* dst, int W, int H, const Texels& pic, std::span<const Xform> xs, double radius,
           const Window& crop, const GradeProg* grade, bool tile);

// Place over a dst that holds nothing yet: the same as clearing it first,
// without the pass that clears it.
void PlaceFresh(float* dst, int W, int H, const Texels& pic, std::span<const Xform> xs,
                double radius, const Window& crop, const GradeProg* grade, bool tile);

// Whether drawing a pw × ph picture through xs into a W × H frame reads
// each frame pixel from the picture pixel at the same place: one flat,
// unturned, untiled placement of a picture at the frame's size whose every
// tap lands on a pixel centre inside the crop, but for slivers of weight
// rounding leaves on a neighbour. Drawn so, an opaque picture's pixels give
// its own bytes again.
bool PixelForPixel(std::span<const Xform> xs, int W, int H, int pw, int ph, const Window& crop,
                   bool tile);

// PlaceFresh into a layer buffer and Mix of it in blend mode `mode`
// (render::BlendCh's number, 0 for normal) at strength s onto canvas (W × H
// straight RGB without coverage; fresh: as if cleared), without the buffer:
// the same bits, for one flat, unturned placement. False, with nothing
// drawn, for any other.
bool PlaceMixed(std::span<float> canvas, int W, int H, const Texels& pic, std::span<const Xform> xs,
                double radius, const Window& crop, const GradeProg* grade, bool tile, int mode,
                float s, bool fresh);

// One layer of a frame drawn in bands: PlaceMixed's arguments.
struct Banded {
  Texels pic;
  std::span<const Xform> xs;
  double radius = 0;
  Window crop;
  const GradeProg* grade = nullptr;
  bool tile = false;
  int mode = 0;
  float strength = 1;
};

// PlaceMixed of each layer in turn, the first onto a fresh canvas, drawn
// band by band of rows so that a band stays in cache through every layer:
// the same bits with the canvas read and written once. False, with nothing
// drawn, when there is no layer or one has other than one flat, unturned
// placement.
bool PlaceBands(std::span<float> canvas, int W, int H, std::span<const Banded> layers);

// Packs canvas pixels (three floats each, straight RGB) into out in some
// layout, bytes apart a pixel, on the calling thread.
struct RowPacker {
  void (*pack)(std::span<const float> canvas, std::span<uint8_t> out) = nullptr;
  int bytes = 0;
};

// PlaceBands packed into out (W × H pixels of packer.bytes) instead: each
// band is drawn on a canvas of its own rows and packed while it is still in
// cache, so out holds what the packer makes of PlaceBands' canvas and no
// whole canvas goes through memory. False, with nothing drawn, as
// PlaceBands is, or when out is short.
bool PackBands(std::span<uint8_t> out, const RowPacker& packer, int W, int H,
               std::span<const Banded> layers);

}  // namespace tulvo::picture
