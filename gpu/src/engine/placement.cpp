/*
 * Turns a layer's placements into the blocks the kernels read, works out which canvas pixels and
 * kernel features they need, and records the passes. XfOf checks a request's placement and hands
 * it to PlacementOf; Reach uses the result to narrow a layer's rectangle. The two passes that draw
 * placements cut the list to maxPlacements, and take both their bound list and their feature mask
 * from that same cut, so the variant fits what it draws.
 */
#include "gpu/src/engine/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "gpu/src/engine/decode.h"
#include "gpu/src/engine/mixing.h"
#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

Xf PlacementOf(float w, float h, float cx, float cy, float rot, const std::array<float, 9>* inv) {
  // In 32-bit floats, as the CPU path computes it: rot × −π, then / 180.
  float a = rot * -std::numbers::pi_v<float> / 180.0f;
  // A rot of 0 gives a sine equal to 0 and a cosine of exactly 1, which Reach and PlaceFeatures
  // compare for; a rot of 360 leaves a tiny sine and counts as turned.
  Xf xf{.w = w, .h = h, .cx = cx, .cy = cy, .sin = std::sin(a), .cos = std::cos(a)};
  if (inv != nullptr) {
    const std::array<float, 9>& m = *inv;
    xf.homo = 1;
    xf.inv0 = {m[0], m[1], m[2], 0};
    xf.inv1 = {m[3], m[4], m[5], 0};
    xf.inv2 = {m[6], m[7], m[8], 0};
  }
  return xf;
}

namespace {

bool fitsFloat(double v) {
  return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max();
}

}  // namespace

// A placement that is not a finite box of some size still counts in the
// average: a homography whose every q is 0 samples nothing.
Xf XfOf(const wireXf& x) {
  // Checked in doubles before the casts below, since converting a value outside a float's range is
  // undefined.
  bool fits =
      fitsFloat(x.w) && fitsFloat(x.h) && fitsFloat(x.cx) && fitsFloat(x.cy) && fitsFloat(x.rot);
  if (x.inv)
    for (double v : *x.inv) fits = fits && fitsFloat(v);
  if (!fits || !(x.w > 0) || !(x.h > 0)) return Xf{.homo = 1};
  std::array<float, 9> inv;
  if (x.inv)
    for (std::size_t i = 0; i < 9; ++i) inv[i] = static_cast<float>((*x.inv)[i]);
  return PlacementOf(static_cast<float>(x.w), static_cast<float>(x.h), static_cast<float>(x.cx),
                     static_cast<float>(x.cy), static_cast<float>(x.rot), x.inv ? &inv : nullptr);
}

namespace {

// The pixels [lo, hi) along one axis whose centres c satisfy, in the
// kernel's floats, u = (c − centre) / size + ½ within [u0, u1] and within
// half a texel of the picture's n texels; a margin keeps their rounding in.
std::pair<double, double> reachAlong(double centre, double size, double u0, double u1, double n) {
  // The formula solved for c. With centre 15, size 16, 16 texels and a crop of 0 to 1, lo is 7 and
  // hi 23, giving pixels [7, 23). A crop past the edges is held to half a texel, giving [6, 24).
  const double lo = centre + (std::max(u0, -0.5 / n) - 0.5) * size,
               hi = centre + (std::min(u1, (n + 0.5) / n) - 0.5) * size;
  const double margin = 1e-3 + 1e-5 * (std::fabs(centre) + size);
  // Pixel p has its centre at p + ½, hence the − 0.5; the + 1 makes the end exclusive.
  return {std::ceil(lo - margin - 0.5), std::floor(hi + margin - 0.5) + 1};
}

}  // namespace

// Falls back to the whole clipped rectangle wherever the simple upright formula does not hold, so
// the answer may be too large.
PixelBox Reach(const wireLayer& layer, std::uint32_t w, std::uint32_t h) {
  const PixelBox rect = OnCanvas(layer.rect, w, h);
  if (layer.fill || layer.tile || layer.xs.size() != 1 || layer.pic.w == 0 || layer.pic.h == 0)
    return rect;
  // A NaN would pass through the max and clamp to the integer cast, which is undefined for it.
  for (double c : layer.crop)
    if (!std::isfinite(c)) return rect;
  const Xf x = XfOf(layer.xs.front());
  if (x.homo != 0 || x.sin != 0 || x.cos != 1) return rect;
  const Vec4 crop = {Narrow(layer.crop[0]), Narrow(layer.crop[1]), Narrow(layer.crop[2]),
                     Narrow(layer.crop[3])};
  const auto [x0, x1] = reachAlong(x.cx, x.w, crop[0], crop[2], layer.pic.w);
  const auto [y0, y1] = reachAlong(x.cy, x.h, crop[1], crop[3], layer.pic.h);
  // Clamps before the cast, as the bounds may be negative or beyond 32 bits.
  auto within = [](double v, std::uint32_t lo, std::uint32_t hi) {
    return static_cast<std::uint32_t>(std::clamp(v, double(lo), double(hi)));
  };
  PixelBox r = {within(x0, rect[0], rect[2]), within(y0, rect[1], rect[3]),
                within(x1, rect[0], rect[2]), within(y1, rect[1], rect[3])};
  // A picture on columns 7 to 23 with a rectangle from 30 to 40 clamps to 30 at both ends, so it
  // is empty.
  if (r[0] >= r[2] || r[1] >= r[3]) return PixelBox{};
  return r;
}

// A feature missing here is compiled out of the variant, so any new use of the block needs its bit
// set.
std::uint32_t PlaceFeatures(const Place& pl, std::span<const Xf> xs, bool below) {
  std::uint32_t f = below ? std::uint32_t{placeBelow} : 0u;
  if (pl.tile != 0) f |= placeTile;
  if (pl.round > 0) f |= placeRound;
  if (pl.graded != 0) f |= placeGraded;
  if (pl.wheels != 0) f |= placeWheels;
  if (pl.curved != 0) f |= placeCurved;
  if (pl.luted != 0) f |= placeLuted;
  if (pl.masked != 0) f |= placeMasked;
  if (pl.straight != 0) f |= placeStraight;
  if (pl.crop[0] != 0 || pl.crop[1] != 0 || pl.crop[2] != 1 || pl.crop[3] != 1) f |= placeCropped;
  if (xs.size() > 1) f |= placeMany;
  for (const Xf& x : xs) {
    f |= x.homo != 0 ? placeHomo : placeFlat;
    // As the kernel computes the offset, in 32-bit floats.
    float ox = x.cx - 0.5f * x.w, oy = x.cy - 0.5f * x.h;
    // A 16-wide picture drawn 16 wide at cx 15 starts at 7 and needs no filtering; at cx 15.3 it
    // does. Floats this large are all whole, so floor alone would not reject them. One placement
    // off the grid turns filtering on for the whole pass.
    bool onGrid = x.homo == 0 && x.sin == 0 && x.cos == 1 && x.w == float(pl.pic[0]) &&
                  x.h == float(pl.pic[1]) && ox == std::floor(ox) && oy == std::floor(oy) &&
                  std::fabs(ox) < 1e9f && std::fabs(oy) < 1e9f;
    if (!onGrid || pl.tile != 0) f |= placeFiltered;
  }
  return f;
}

// The shift binds tighter than the |, so only the mix bits move up.
std::uint32_t PlaceMixFeatures(const Place& pl, std::span<const Xf> xs, const Mix& mx, bool empty) {
  return PlaceFeatures(pl, xs, false) | MixFeatures(mx) << placeMixShift |
         (empty ? placeMixEmpty : 0u);
}

// PlaceMixPass dispatches one group a row, and 65535 is the group count per axis that Vulkan
// guarantees.
bool PlaceMixFits(std::uint32_t w, std::uint32_t h) { return w >= 4 && h <= 65535; }

void PlaceMixPass(Recording& rec, Place pl, std::span<const Xf> xs, const Bind& pic,
                  const GpuBuffer& curve, const GpuBuffer& lut, const GpuBuffer& mask,
                  const Mix& mx, const Bind& canvas, const Bind& cover, bool empty) {
  pl.n = static_cast<std::uint32_t>(std::min(xs.size(), maxPlacements));
  // With empty the whole canvas is dispatched, whatever the layer's rectangle.
  auto [x0, y0, x1, y1] = empty ? PixelBox{0, 0, mx.w, mx.h} : PixelBox(pl.rect);
  if (pl.n == 0 || x0 >= x1 || y0 >= y1) return;
  // A row of the box reaches at most this many quads of four pixels.
  const std::uint32_t quads = (x1 - x0 - 1) / 4 + 2;
  rec.Run(Kernel::place_mix,
          {pic, canvas, Bind::block(pl), Bind::list(xs.first(pl.n)), curve, lut, mask, canvas,
           cover, Bind::block(mx), cover},
          quads / 64 + (quads % 64 != 0 ? 1 : 0), y1 - y0, 1,
          PlaceMixFeatures(pl, xs.first(pl.n), mx, empty));
}

errs::Status UnderPass(RenderEngine& engine, Recording& rec, const Under& un, const Bind& canvas,
                       const Bind& cover) {
  // Comes first, so a refused size returns its error before a buffer is taken or a pass recorded.
  if (auto fits = PictureFits(engine, un.w, un.h); !fits) return fits;
  const GpuBuffer& pic = engine.Take(Slot::pic, *PlaneBytes(un.w, un.h, 16));
  rec.Run(Kernel::under, {canvas, cover, pic, Bind::block(un)}, GroupsOf16(un.w), GroupsOf16(un.h));
  return {};
}

void RenderEngine::place_pass(Recording& rec, Place pl, std::span<const Xf> xs, const Bind& pic,
                              const GpuBuffer& lay, const GpuBuffer& curve, const GpuBuffer& lut,
                              const GpuBuffer& mask, bool below) {
  pl.n = static_cast<std::uint32_t>(std::min(xs.size(), maxPlacements));
  auto [x0, y0, x1, y1] = pl.rect;
  if (pl.n == 0 || x0 >= x1 || y0 >= y1) return;
  // Groups are counted from the rectangle's corner, so the dispatch covers the rectangle and not
  // the canvas.
  rec.Run(Kernel::place,
          {pic, lay, Bind::block(pl), Bind::list(xs.first(pl.n)), curve, lut, mask, lay},
          GroupsOf16(x1 - x0), GroupsOf16(y1 - y0), 1, PlaceFeatures(pl, xs.first(pl.n), below));
}

}  // namespace tulvo::gpu
