// One layer of a frame, in one command buffer: its picture decoded, graded
// and placed into the layer buffer over its fill, then its secondary grade
// nodes, effects and kept states; or, with none of these and no matte,
// placed and mixed onto the canvas at once, alone or in a run of such layers.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "gpu/src/engine/decode.h"
#include "gpu/src/engine/effects.h"
#include "gpu/src/engine/fill.h"
#include "gpu/src/engine/grade_inputs.h"
#include "gpu/src/engine/mixing.h"
#include "gpu/src/engine/placement.h"
#include "gpu/src/engine/render_engine.h"
#include "gpu/src/engine/run_regions.h"
#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

namespace {

// What the place kernels read of a layer, recorded into rec: its picture,
// grade inputs, block and placements.
struct LayerInputs {
  Place pl;
  std::vector<Xf> xs;
  Bind pic;
  GradeBuffers graded;
};

// A YUV picture decoded for the place kernel, or, with onto, onto the canvas.
errs::Result<Bind> yuvPicture(RenderEngine& engine, Recording& rec, const wirePic& p,
                              std::optional<Bind> onto = {}) {
  if (!p.yuv) return errs::Error("a yuv picture with no form");
  // The kernel reads the bytes through one binding.
  if (p.yuv->size > engine.MaxBuffer()) {
    return errs::Error(fmt::format(
        "a yuv picture of {} bytes is more than this GPU holds in one buffer", p.yuv->size));
  }
  auto bytes = engine.Shared().Region(p.off, p.yuv->size);
  if (!bytes) return bytes.error();
  if (auto fits = YuvFormFits(*p.yuv, p.w, p.h); !fits) return fits.error();
  // Read as it lies when it is whole texels the device can bind there.
  std::optional<Bind> inPlace;
  if (p.yuv->size % 16 == 0) inPlace = engine.SharedRange(p.off, p.yuv->size);
  return UnyuvPass(engine, rec, YvOf(*p.yuv, p.w, p.h), *bytes, inPlace, onto);
}

// The layer's picture is the empty canvas itself, pixel for pixel: an
// opaque YUV frame of the canvas's size (a multiple of 4 wide, whole quads
// of pixels) placed upright and unscaled over all of it, with no crop,
// corners, grade or mask, mixed normally at full opacity, and no coverage
// plane asked for.
bool decodesOntoCanvas(const wire& request, const wireLayer& layer) {
  const wirePic& p = layer.pic;
  const std::uint32_t W = request.w, H = request.h;
  if (p.fmt != "yuv" || !p.yuv || p.yuv->alpha || request.cover || p.w != W || p.h != H ||
      W % 4 != 0)
    return false;
  if (layer.mode != 0 || !(layer.af >= 1) || layer.grade || layer.mask || layer.tile ||
      layer.round != 0 || layer.crop != std::array<double, 4>{0, 0, 1, 1} || layer.xs.size() != 1 ||
      OnCanvas(layer.rect, W, H) != PixelBox{0, 0, W, H})
    return false;
  // As the place kernel finds a texel for each pixel, in 32-bit floats.
  const Xf x = XfOf(layer.xs.front());
  return x.homo == 0 && x.sin == 0 && x.cos == 1 && x.w == float(W) && x.h == float(H) &&
         x.cx - 0.5f * x.w == 0 && x.cy - 0.5f * x.h == 0;
}

errs::Result<LayerInputs> layerInputs(RenderEngine& engine, Recording& rec, const wire& request,
                                      const wireLayer& layer) {
  const std::uint32_t W = request.w, H = request.h;
  const wirePic& p = layer.pic;
  const SharedMap& shared = engine.Shared();
  // Where the place kernel reads the picture when not from the "pic" slot:
  // an f32 or 8-bit one may be read from the shared file in place.
  std::optional<Bind> picAt;
  if (p.fmt == "f32" || p.fmt == "rgba8" || p.fmt == "rgba16") {
    if (auto some = HasPixels(p.w, p.h); !some) return some.error();
  }

  if (p.fmt == "rgba8") {
    // Read by the place kernel as it lies: a quarter of the float picture's bytes.
    if (auto fits = PictureFits(engine, p.w, p.h); !fits) return fits.error();
    const std::uint64_t n = *PlaneBytes(p.w, p.h, 4);
    auto bytes = shared.Region(p.off, n);
    if (!bytes) return bytes.error();
    if (auto at = engine.SharedRange(p.off, n)) {
      picAt = Bind::rgba8(*at->buffer(), at->offset(), n);
    } else {
      const GpuBuffer& raw = engine.Take(Slot::raw, n);
      rec.Upload(raw, 0, *bytes);
      picAt = Bind::rgba8(raw, 0, n);
    }
  } else if (p.fmt == "rgba16") {
    if (auto fits = PictureFits(engine, p.w, p.h); !fits) return fits.error();
    auto bytes = shared.Region(p.off, *PlaneBytes(p.w, p.h, 8));
    if (!bytes) return bytes.error();
    if (auto done = UnpackPass(engine, rec, Unpack{.w = p.w, .h = p.h, .fmt = 1}, *bytes); !done)
      return done.error();
  } else if (p.fmt == "yuv") {
    auto decoded = yuvPicture(engine, rec, p);
    if (!decoded) return decoded.error();
    picAt = *decoded;
  } else if (p.fmt == "f32") {
    if (auto fits = PictureFits(engine, p.w, p.h); !fits) return fits.error();
    std::uint64_t n = *PlaneBytes(p.w, p.h, 16);
    auto bytes = shared.Region(p.off, n);
    if (!bytes) return bytes.error();
    picAt = engine.SharedRange(p.off, n);
    if (!picAt) rec.Upload(engine.Take(Slot::pic, n), 0, *bytes);
  } else if (p.fmt == "under") {
    // The canvas so far is a W × H picture; another size would read past it.
    if (p.w != W || p.h != H) {
      return errs::Error(fmt::format("an under picture of {}×{} on a {}×{} frame", p.w, p.h, W, H));
    }
    auto [canvas, cover] = engine.Canvas(W, H);
    Under un{.w = p.w, .h = p.h, .covered = request.cover};
    if (auto done = UnderPass(engine, rec, un, canvas, cover); !done) return done.error();
  } else {
    return errs::Error(fmt::format("no picture form {}", p.fmt));
  }

  Place pl{.size = {W, H}, .pic = {p.w, p.h}, .straight = p.fmt == "rgba8"};
  auto graded = GradeInputs(engine, rec, request, layer, pl);
  if (!graded) return graded.error();
  // The rectangle stays on the canvas: the kernel writes every pixel of it.
  // Over a fill the picture is drawn on the whole frame, and so is the mask.
  const PixelBox rect = layer.fill ? PixelBox{0, 0, W, H} : Reach(layer, W, H);
  pl.rect = {rect[0], rect[1], rect[2], rect[3]};
  pl.maskall = layer.fill ? 1 : 0;
  pl.crop = {Narrow(layer.crop[0]), Narrow(layer.crop[1]), Narrow(layer.crop[2]),
             Narrow(layer.crop[3])};
  pl.tile = layer.tile;
  pl.round = Narrow(layer.round);
  std::vector<Xf> xs;
  for (const wireXf& x : layer.xs) xs.push_back(XfOf(x));
  return LayerInputs{.pl = pl,
                     .xs = std::move(xs),
                     .pic = picAt ? *picAt : Bind(engine.SlotState(Slot::pic).buffer()),
                     .graded = *graded};
}

}  // namespace

errs::Status RenderEngine::draw_layer(const wire& request, const wireLayer& layer,
                                      const GpuBuffer& lay) {
  const std::uint32_t W = request.w, H = request.h;
  Recording rec = Record();
  auto in = layerInputs(*this, rec, request, layer);
  if (!in) return in.error();
  const PixelBox rect = in->pl.rect;
  // The first place pass writes its whole rectangle onto zero (a fill's is
  // the whole frame): only what earlier layers left outside it is cleared.
  const bool placed = !in->xs.empty() && rect[0] < rect[2] && rect[1] < rect[3];
  const PixelBox drawn = layer.fill ? PixelBox{0, 0, W, H} : placed ? rect : PixelBox{};
  clearLayer(rec, lay, W, H, drawn);
  if (layer.fill) FillPass(*this, rec, in->pl, *layer.fill, in->pic, lay, in->graded);
  place_pass(rec, in->pl, in->xs, in->pic, lay, *in->graded.curve, *in->graded.lut,
             *in->graded.mask, layer.fill.has_value());

  if (!layer.nodes.empty()) {
    auto nodes = NodeInputs(*this, rec, request, layer.nodes);
    if (!nodes) return nodes.error();
    SecondPass(rec, Sec{.w = W, .h = H, .n = static_cast<std::uint32_t>(nodes->blocks.size())},
               nodes->blocks, lay, *nodes->tables, *nodes->planes, rect);
  }
  for (const FX& fx : layer.fx) {
    if (auto done = EffectPasses(*this, rec, W, H, lay, fx); !done) return done;
  }
  // After the effects, which may still fail the layer: a failed one leaves
  // the states as they were.
  if (layer.echo) state_pass(rec, W, H, lay, *layer.echo, 28);
  if (layer.trail) state_pass(rec, W, H, lay, *layer.trail, 29);
  Submit(rec);
  // Effects and kept states may reach every pixel of the frame.
  const bool reaches = !layer.fx.empty() || layer.echo || layer.trail;
  layerHolds(reaches ? PixelBox{0, 0, W, H} : drawn);
  return {};
}

errs::Status RenderEngine::place_mix(const wire& request, const wireLayer& layer,
                                     const Bind& canvas, const Bind& cover, bool empty) {
  Recording rec = Record();
  if (empty && decodesOntoCanvas(request, layer)) {
    if (auto decoded = yuvPicture(*this, rec, layer.pic, canvas); !decoded) return decoded.error();
    Submit(rec);
    return {};
  }
  auto in = layerInputs(*this, rec, request, layer);
  if (!in) return in.error();
  const Mix mx{.w = request.w,
               .h = request.h,
               .mode = layer.mode,
               .covered = request.cover,
               .af = layer.af,
               .under = layer.under};
  PlaceMixPass(rec, in->pl, in->xs, in->pic, *in->graded.curve, *in->graded.lut, *in->graded.mask,
               mx, canvas, cover, empty);
  Submit(rec);
  return {};
}

errs::Status RenderEngine::place_run(const wire& request, std::span<const wireLayer> layers,
                                     const Bind& canvas, const Bind& cover, bool empty) {
  Recording rec = Record();
  std::vector<RunSlot> slots;
  std::vector<std::uint32_t> features;
  std::vector<PixelBox> rects;
  std::vector<Bind> pics;
  std::vector<Xf> xs;
  std::optional<GradeBuffers> graded;
  for (const wireLayer& layer : layers) {
    auto in = layerInputs(*this, rec, request, layer);
    if (!in) return in.error();
    RunSlot s{.pl = in->pl,
              .mx = Mix{.w = request.w,
                        .h = request.h,
                        .mode = layer.mode,
                        .covered = request.cover,
                        .af = layer.af,
                        .under = layer.under},
              .first = static_cast<std::uint32_t>(xs.size())};
    s.pl.n = static_cast<std::uint32_t>(std::min(in->xs.size(), maxPlacements));
    const std::span<const Xf> placed = std::span(in->xs).first(s.pl.n);
    features.push_back(PlaceMixFeatures(s.pl, placed, s.mx, empty && slots.empty()));
    xs.insert(xs.end(), placed.begin(), placed.end());
    rects.push_back(s.pl.rect);
    pics.push_back(in->pic);
    slots.push_back(s);
    // No layer of a run uploads a curve, LUT or mask: each binds the same slots.
    graded = in->graded;
  }
  if (xs.size() > maxPlacements) return errs::Error("a run of layers of more than 32 placements");
  const std::vector<RunRegion> regions = RunRegions(rects, request.w, request.h, empty);
  if (std::ranges::any_of(regions, [](const RunRegion& r) { return r.layers.size() > runSlots; }))
    return errs::Error("a run of layers of more than one pass reaches");
  for (const RunRegion& region : regions) {
    Run run{.box = region.box, .w = request.w, .h = request.h, .covered = request.cover};
    std::array<std::uint32_t, runSlots> f{};
    std::vector<Bind> p(runSlots, pics[region.layers.front()]);
    for (std::size_t i = 0; i < region.layers.size(); ++i) {
      run.slots[i] = slots[region.layers[i]];
      f[i] = features[region.layers[i]];
      p[i] = pics[region.layers[i]];
    }
    const auto [x0, y0, x1, y1] = region.box;
    const std::uint32_t quads = (x1 - x0) / 4;
    rec.Run(Kernel::place_run,
            {p[0], canvas, Bind::block(run), Bind::list(std::span<const Xf>(xs)), *graded->curve,
             *graded->lut, *graded->mask, canvas, cover, cover, p[1], p[2], p[3]},
            (quads + 15) / 16, (y1 - y0 + 3) / 4, f);
    ++runs_;
  }
  Submit(rec);
  return {};
}

}  // namespace tulvo::gpu
