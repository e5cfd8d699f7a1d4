// One frame request: the shared file, the canvas, each layer with its track
// matte mixed onto it, and the result written back at `out`.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "gpu/src/engine/effects.h"
#include "gpu/src/engine/mixing.h"
#include "gpu/src/engine/pack.h"
#include "gpu/src/engine/placement.h"
#include "gpu/src/engine/render_engine.h"
#include "gpu/src/engine/run_regions.h"
#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

namespace {

// States unused for this many frame requests are dropped.
constexpr std::uint64_t stateLife = 600;

std::uint64_t roundUp8(std::uint64_t n) { return (n + 7) / 8 * 8; }

// Nothing runs between the layer's placing and its mixing: the place_mix
// kernel draws it onto the canvas without the layer buffer.
bool placesOntoCanvas(const wire& request, const wireLayer& layer) {
  return !layer.matte && layer.nodes.empty() && !layer.fill && layer.fx.empty() && !layer.echo &&
         !layer.trail && PlaceMixFits(request.w, request.h);
}

// Whether place_run may lay the layer with others: placed onto the canvas,
// through some placement, not reading the canvas as its picture, on rows of
// whole quads, its picture read in place from the shared file and with no
// curve, LUT or mask (a run binds one of each for all its layers).
bool joinsRun(const RenderEngine& engine, const wire& request, const wireLayer& layer) {
  if (!placesOntoCanvas(request, layer) || request.w % 4 != 0 || layer.xs.empty() || layer.under ||
      layer.mask || (layer.grade && (layer.grade->curve || layer.grade->lut)))
    return false;
  const wirePic& p = layer.pic;
  if (p.fmt != "rgba8" && p.fmt != "f32") return false;
  auto bytes = PlaneBytes(p.w, p.h, p.fmt == "f32" ? 16 : 4);
  return bytes && engine.SharedRange(p.off, *bytes);
}

// How many layers from layers[from] on a run lays: as many as join it,
// within 32 placements, while no box of it is reached by more layers than
// one pass holds. With `empty` the first is drawn onto the empty canvas.
std::size_t runFrom(const RenderEngine& engine, const wire& request, std::size_t from, bool empty) {
  if (!engine.UsesRuns()) return 0;
  std::size_t placements = 0;
  std::vector<PixelBox> rects;
  for (std::size_t i = from; i < request.layers.size(); ++i) {
    const wireLayer& layer = request.layers[i];
    placements += std::min(layer.xs.size(), maxPlacements);
    if (!joinsRun(engine, request, layer) || placements > maxPlacements) break;
    rects.push_back(Reach(layer, request.w, request.h));
    const auto regions = RunRegions(rects, request.w, request.h, empty);
    if (std::ranges::any_of(regions,
                            [](const RunRegion& r) { return r.layers.size() > runSlots; })) {
      rects.pop_back();
      break;
    }
  }
  return rects.size();
}

// The first layer draws the whole canvas onto zero, so the canvas needs no
// clearing: placed onto the canvas, with some placement (without one there
// is no pass), and not reading the canvas as its picture.
bool drawsOntoEmpty(const wire& request) {
  if (request.layers.empty()) return false;
  const wireLayer& first = request.layers.front();
  return placesOntoCanvas(request, first) && !first.xs.empty() && first.pic.fmt != "under";
}

// Whether a picture of the layer that the kernels read from the shared file
// in place (f32, 8-bit and YUV ones) may lie in [from, from + n): drawn
// there, the canvas would overwrite it before a later pass reads it.
bool readsInPlaceFrom(const wireLayer& layer, std::uint64_t from, std::uint64_t n) {
  if (layer.matte && layer.matte->layer && readsInPlaceFrom(*layer.matte->layer, from, n))
    return true;
  const wirePic& p = layer.pic;
  std::optional<std::uint64_t> size;
  if (p.fmt == "yuv")
    size = p.yuv ? std::optional(p.yuv->size) : std::nullopt;
  else if (p.fmt == "f32" || p.fmt == "rgba8")
    size = PlaneBytes(p.w, p.h, p.fmt == "f32" ? 16 : 4);
  else
    return false;
  auto end = size ? PlusChecked(p.off, *size) : std::nullopt;
  return !end || (*end > from && p.off < from + n);
}

}  // namespace

errs::Status RenderEngine::frame(const wire& request) {
  if (auto mapped = mapShared(request.shm); !mapped) return mapped;
  // A frame of no pixels has nothing to read back, and the pack grid would divide by zero.
  if (!request.warm && (request.w == 0 || request.h == 0)) {
    return errs::Error(fmt::format("a {}×{} frame has no pixels", request.w, request.h));
  }
  auto bytes = PlaneBytes(request.w, request.h, 16);
  if (!bytes || *bytes > MaxBuffer()) {
    return errs::Error(fmt::format("a {}×{} frame is more than this GPU holds in one buffer",
                                   request.w, request.h));
  }
  ++frames_;
  inFrame_ = true;
  layUsed_.reset();
  errs::Status drawn = drawFrame(request);
  inFrame_ = false;
  layUsed_.reset();
  canvasAt_.reset();
  // Also after a failure: what was submitted runs to the end, and the
  // request's command buffers, arena and retired buffers are freed.
  Finish();
  return drawn;
}

errs::Status RenderEngine::drawFrame(const wire& request) {
  // Fits: w × h × 16 was checked.
  const std::uint32_t n = request.w * request.h;
  const GpuBuffer& lay = Take(Slot::layer, std::uint64_t{n} * 16);
  if (request.warm) {
    for (const wireLayer& layer : request.layers) {
      if (auto drawn = draw_layer(request, layer, lay); !drawn) return drawn;
    }
    ageStates();
    return {};
  }
  canvasAt_ = resultInPlace(request, n);
  const auto [canvas, cover] = Canvas(request.w, request.h);
  const bool empty = drawsOntoEmpty(request);
  // Drawn in place, nothing runs until every layer is recorded: a layer
  // that fails leaves the shared file as it was.
  if (canvasAt_) HoldWork();
  Recording clear = Record();
  if (!empty) clear.Zero(*canvas.buffer(), canvas.offset(), std::uint64_t{n} * 12);
  // Without cover and packing nothing reads the coverage plane's values.
  // A first layer drawn onto the empty canvas writes all of a coverage asked for.
  if ((request.cover || !request.pack.empty()) && !(empty && request.cover))
    clear.Zero(*cover.buffer(), cover.offset(), std::uint64_t{n} * 4);
  Submit(clear);
  errs::Status drawn = drawLayers(request, lay, canvas, cover, empty);
  if (canvasAt_) ReleaseWork(drawn.ok());
  if (!drawn) return drawn;
  ageStates();
  if (canvasAt_) return {};
  return readBack(request, n);
}

std::pair<Bind, Bind> RenderEngine::Canvas(std::uint32_t w, std::uint32_t h) {
  if (canvasAt_) return *canvasAt_;
  const GpuBuffer& canvas = Take(Slot::canvas, std::uint64_t{w} * h * 12);
  return {canvas, Take(Slot::cover, std::uint64_t{w} * h * 4)};
}

std::optional<std::pair<Bind, Bind>> RenderEngine::resultInPlace(const wire& request,
                                                                 std::uint32_t n) {
  // The mix passes store whole quads of pixels: with a part quad they would
  // write past the result.
  if (!request.pack.empty() || n % 4 != 0) return std::nullopt;
  // Held work that a later layer's failure drops would leave a kept state
  // stored but never drawn.
  if (std::ranges::any_of(request.layers, KeepsStates)) return std::nullopt;
  const std::uint64_t colours = std::uint64_t{n} * 12;
  auto canvasAt = SharedRange(request.out, colours);
  if (!canvasAt) return std::nullopt;
  // out + colours lies inside the file: no wrapping.
  const std::uint64_t length = colours + (request.cover ? std::uint64_t{n} * 4 : 0);
  for (const wireLayer& layer : request.layers)
    if (readsInPlaceFrom(layer, request.out, length)) return std::nullopt;
  if (!request.cover) return std::pair{*canvasAt, Bind(Take(Slot::cover, std::uint64_t{n} * 4))};
  auto coverAt = SharedRange(request.out + colours, std::uint64_t{n} * 4);
  if (!coverAt) return std::nullopt;
  return std::pair{*canvasAt, *coverAt};
}

errs::Status RenderEngine::drawLayers(const wire& request, const GpuBuffer& lay, const Bind& canvas,
                                      const Bind& cover, bool empty) {
  const std::uint32_t w = request.w, h = request.h;
  for (std::size_t i = 0; i < request.layers.size(); ++i) {
    // Two or more alike are laid together, the canvas read and written once.
    if (const std::size_t n = runFrom(*this, request, i, empty && i == 0); n >= 2) {
      const auto run = std::span(request.layers).subspan(i, n);
      if (auto drawn = place_run(request, run, canvas, cover, empty && i == 0); !drawn)
        return drawn;
      i += n - 1;
      continue;
    }
    const wireLayer& layer = request.layers[i];
    if (placesOntoCanvas(request, layer)) {
      const bool first = &layer == &request.layers.front();
      if (auto drawn = place_mix(request, layer, canvas, cover, empty && first); !drawn)
        return drawn;
      continue;
    }
    // The layer is drawn inside this box and zero outside it.
    const PixelBox box = LayerExtent(layer, w, h);
    const GpuBuffer* plane = nullptr;
    if (layer.matte) {
      const wireMatte& matte = *layer.matte;
      if (matte.layer) {
        if (auto drawn = draw_layer(request, *matte.layer, lay); !drawn) return drawn;
      } else {
        Recording empty = Record();
        clearLayer(empty, lay, w, h, PixelBox{});
        Submit(empty);
        layerHolds(PixelBox{});
      }
      plane = &Take(Slot::mplane, std::uint64_t{w} * h * 4);
      Recording make = Record();
      matte_pass(make, lay, *plane,
                 Matte{.w = w,
                       .h = h,
                       .kind = 0,
                       .luma = matte.luma,
                       .inv = matte.inv,
                       .alpha = matte.alpha},
                 box);
      Submit(make);
    }
    if (auto drawn = draw_layer(request, layer, lay); !drawn) return drawn;
    Recording mix = Record();
    if (plane != nullptr) matte_pass(mix, lay, *plane, Matte{.w = w, .h = h, .kind = 1}, box);
    MixPass(mix,
            Mix{.w = w,
                .h = h,
                .mode = layer.mode,
                .covered = request.cover,
                .af = layer.af,
                .under = layer.under},
            lay, canvas, cover, box);
    Submit(mix);
  }
  return {};
}

errs::Status RenderEngine::readBack(const wire& request, std::uint32_t n) {
  const GpuBuffer& canvas = SlotState(Slot::canvas).buffer();
  const GpuBuffer& cover = SlotState(Slot::cover).buffer();
  Recording out = Record();
  std::uint64_t length;
  std::optional<PackForm> form;
  if (request.pack.empty()) {
    length = std::uint64_t{n} * (request.cover ? 16 : 12);
  } else {
    form = PackFormOf(request.pack);
    if (!form) return errs::Error(fmt::format("no packed form {}", request.pack));
    length = std::uint64_t{n} * form->pixelBytes;
  }
  // Where the device writes the shared file in place, the result is copied
  // straight to `out`; else through the staging buffer.
  const bool inPlace =
      sharedBuffer_.buffer != VK_NULL_HANDLE && RangeInside(request.out, length, shared_.size());
  const GpuBuffer* dst = &sharedBuffer_;
  std::uint64_t at = request.out;
  if (!form) {
    if (!inPlace) {
      dst = &Take(Slot::staging, length);
      at = 0;
    }
    out.Copy(canvas, 0, *dst, at, std::uint64_t{n} * 12);
    if (request.cover) out.Copy(cover, 0, *dst, at + std::uint64_t{n} * 12, std::uint64_t{n} * 4);
  } else {
    const GpuBuffer& packed = PackPass(*this, out, n, *form, canvas, cover);
    std::uint64_t groups = (std::uint64_t{n} + form->groupPixels - 1) / form->groupPixels;
    std::uint64_t copied = std::min(roundUp8(length), groups * form->groupBytes);
    if (inPlace) {
      copied = length;
    } else {
      dst = &Take(Slot::staging, copied);
      at = 0;
    }
    out.Copy(packed, 0, *dst, at, copied);
  }
  Submit(out);
  Finish();
  if (inPlace) return {};
  std::span<const std::byte> staged = Staged(roundUp8(length));
  if (staged.size() < length) return errs::Error("the GPU's read-back buffer could not be read");
  if (!RangeInside(request.out, length, shared_.size()))
    return errs::Error("the frame is past the shared memory");
  std::memcpy(shared_.data() + request.out, staged.data(), length);
  return {};
}

void RenderEngine::clearLayer(Recording& rec, const GpuBuffer& lay, std::uint32_t W,
                              std::uint32_t H, const PixelBox& kept) {
  const PixelBox used = inFrame_ && layUsed_ ? *layUsed_ : PixelBox{0, 0, W, H};
  auto [x0, y0, x1, y1] = OnCanvas(used, W, H);
  auto [kx0, ky0, kx1, ky1] = OnCanvas(kept, W, H);
  const bool keeps = kx0 < kx1 && ky0 < ky1;
  // Pixel ranges, row by row, joined where one ends at the next's start.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  auto add = [&](std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    if (!ranges.empty() && ranges.back().second == from * 16)
      ranges.back().second = to * 16;
    else
      ranges.emplace_back(from * 16, to * 16);
  };
  for (std::uint64_t y = y0; y < y1; ++y) {
    const std::uint64_t row = y * W;
    if (!keeps || y < ky0 || y >= ky1) {
      add(row + x0, row + x1);
    } else {
      add(row + x0, row + std::min(x1, kx0));
      add(row + std::max(x0, kx1), row + x1);
    }
  }
  rec.ZeroRanges(lay, ranges);
}

void RenderEngine::layerHolds(const PixelBox& box) {
  if (inFrame_) layUsed_ = box;
}

void RenderEngine::ageStates() {
  std::erase_if(states_, [&](auto& entry) {
    if (frames_ - entry.second.used < stateLife) return false;
    gpu_->retire(entry.second.buffer);
    return true;
  });
}

void RenderEngine::forget(std::string_view prefix) {
  std::erase_if(states_, [&](auto& entry) {
    if (!entry.first.starts_with(prefix)) return false;
    gpu_->retire(entry.second.buffer);
    return true;
  });
}

}  // namespace tulvo::gpu
