/*
 * Records the passes that mix a layer onto the canvas, make or apply a matte plane, and run
 * secondary nodes. Each takes the whole picture when no box is given, and leaves submitting the
 * Recording to the caller.
 */
#include "gpu/src/engine/mixing.h"

#include <algorithm>

#include "gpu/src/engine/render_engine.h"
#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

namespace {

PixelBox boxOn(std::optional<PixelBox> box, std::uint32_t w, std::uint32_t h) {
  return OnCanvas(box.value_or(PixelBox{0, 0, w, h}), w, h);
}

}  // namespace

// Mode 3 gives bit 1 << 3 = 8; modes 0, 10 and 200 set no blend bit. `under` counts only together
// with `covered`.
std::uint32_t MixFeatures(const Mix& mx) {
  std::uint32_t f = mx.mode >= 1 && mx.mode <= 9 ? 1u << mx.mode : 0;
  if (mx.covered == 1 && mx.under == 1) return f | mixOntoUnder;
  return f | (mx.covered == 1 ? mixOntoCovered : mixOntoPlain);
}

void MixPass(Recording& rec, const Mix& mx, const GpuBuffer& layer, const Bind& canvas,
             const Bind& cover, std::optional<PixelBox> box) {
  // Four pixels a work item, over the pixels from the box's first to its last.
  auto [x0, y0, x1, y1] = boxOn(box, mx.w, mx.h);
  if (x0 >= x1 || y0 >= y1) return;
  // In a picture 17 wide, the box (3, 2) to (5, 4) gives first 37 and end 56, so items 9 up to but
  // not including 14. Widening before the multiplication keeps a large picture's index from
  // wrapping at 32 bits.
  std::uint64_t first = std::uint64_t{y0} * mx.w + x0, end = std::uint64_t{y1 - 1} * mx.w + x1;
  rec.RunSpan(Kernel::mix, {layer, canvas, cover, Bind::block(mx), canvas, cover}, 64, first / 4,
              (end + 3) / 4, MixFeatures(mx));
}

void RenderEngine::matte_pass(Recording& rec, const GpuBuffer& lay, const GpuBuffer& plane,
                              const Matte& mt, std::optional<PixelBox> box) {
  rec.RunOver(Kernel::matte, {lay, plane, Bind::block(mt)}, boxOn(box, mt.w, mt.h));
}

void SecondPass(Recording& rec, const Sec& sc, std::span<const Node> nodes, const GpuBuffer& lay,
                const GpuBuffer& tables, const GpuBuffer& planes, std::optional<PixelBox> box) {
  // The kernel reads no node past the list it is given.
  Sec bounded = sc;
  bounded.n = static_cast<std::uint32_t>(std::min<std::size_t>(sc.n, nodes.size()));
  if (bounded.n == 0) return;
  rec.RunOver(Kernel::second,
              {lay, Bind::list(nodes.first(bounded.n)), tables, planes, Bind::block(bounded)},
              boxOn(box, sc.w, sc.h));
}

}  // namespace tulvo::gpu
