/*
 * Turns one effect record into GPU work by finding its kind in a table and running the recipe
 * there, which records fxpix passes, copies, clears and box blurs. The layer buffer is changed in
 * place, while the glo and aux slots carry pictures from one step to the next and tmp serves the
 * blurs. Those slots are shared by the effects, so a recipe must fill what it later reads, and the
 * order of its steps matters.
 */
#include "gpu/src/engine/effects.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace tulvo::gpu {

namespace {

// One effect's recording: its steps share the record's values and the
// frame-sized scratch slots.
struct Steps {
  RenderEngine& engine;
  Recording& rec;
  std::uint32_t W, H;
  const GpuBuffer& lay;
  const FX& fx;

  // Sixteen bytes a pixel, four 32-bit floats; widening W first keeps the product from overflowing
  // 32 bits.
  std::uint64_t bytes() const { return std::uint64_t{W} * H * 16; }
  // fx_pass takes the same slot at the same size, so what a recipe copies or blurs here is what
  // its passes have bound.
  const GpuBuffer& glo() const { return engine.Take(Slot::glo, bytes()); }
  const GpuBuffer& aux() const { return engine.Take(Slot::aux, bytes()); }

  void pass(std::uint32_t kind) const {
    engine.fx_pass(rec, W, H, lay, nullptr, FxOf(fx, W, H, kind));
  }
  void pass(const Fx& block) const { engine.fx_pass(rec, W, H, lay, nullptr, block); }
  void copy(const GpuBuffer& from, const GpuBuffer& to) const { rec.Copy(from, 0, to, 0, bytes()); }
  void blur(const GpuBuffer& buf) const { engine.box_blur(rec, W, H, buf, fx.boxes); }
  // The light steps of halation and flare: the bright part by p[0] and p[1]
  // first, the light added back by p[2] and p[3] last.
  Fx bright() const {
    Fx b = FxOf(fx, W, H, 18);
    b.p = {fx.p[0], fx.p[1], 0, 0};
    return b;
  }
  Fx light() const {
    Fx b = FxOf(fx, W, H, 19);
    // Replaces the record's i[0], which for flare is the scan direction and must not reach this
    // step.
    b.i0 = 1;
    b.p = {fx.p[2], fx.p[3], 0, 0};
    return b;
  }
};

using Recipe = void (*)(const Steps&);

struct Named {
  std::string_view kind;
  Recipe recipe;
};

// Kinds match exactly, case included. The count must equal the entries: a spare one would have an
// empty kind and a null recipe.
const std::array<Named, 24> recipes = {{
    {"invert", [](const Steps& s) { s.pass(1); }},
    {"mono", [](const Steps& s) { s.pass(2); }},
    {"vignette", [](const Steps& s) { s.pass(3); }},
    {"grain", [](const Steps& s) { s.pass(4); }},
    {"glow",
     [](const Steps& s) {
       s.pass(5);
       s.blur(s.glo());
       s.pass(6);
     }},
    {"chroma_key", [](const Steps& s) { s.pass(7); }},
    {"chroma_distance", [](const Steps& s) { s.pass(8); }},
    {"luma_key", [](const Steps& s) { s.pass(9); }},
    {"matte",
     [](const Steps& s) {
       s.copy(s.lay, s.glo());
       s.blur(s.glo());
       s.pass(10);
     }},
    {"show_matte", [](const Steps& s) { s.pass(11); }},
    {"color_pop", [](const Steps& s) { s.pass(12); }},
    {"ink", [](const Steps& s) { s.pass(13); }},
    {"edges",
     [](const Steps& s) {
       // The pass changes the layer in place, so the untouched pixels are set aside in glo first.
       s.copy(s.lay, s.glo());
       s.pass(14);
     }},
    {"zoom_blur",
     [](const Steps& s) {
       s.copy(s.lay, s.glo());
       s.pass(15);
     }},
    {"halftone",
     [](const Steps& s) {
       s.copy(s.lay, s.glo());
       s.pass(16);
     }},
    {"rgb_split",
     [](const Steps& s) {
       s.copy(s.lay, s.glo());
       s.pass(17);
     }},
    {"glitch",
     [](const Steps& s) {
       s.copy(s.lay, s.glo());
       s.pass(23);
     }},
    {"scanlines", [](const Steps& s) { s.pass(24); }},
    {"photocopy",
     [](const Steps& s) {
       s.pass(21);
       s.blur(s.glo());
       s.pass(22);
     }},
    {"outline",
     [](const Steps& s) {
       s.pass(25);
       s.blur(s.glo());
       s.pass(26);
     }},
    {"shadow",
     [](const Steps& s) {
       s.pass(25);
       s.blur(s.glo());
       s.pass(27);
     }},
    {"halation",
     [](const Steps& s) {
       s.pass(s.bright());
       // The sharp bright part stays in glo and only its copy is blurred, as the last step needs
       // both. With radius 1, a grey row 0, 1, 0 ends as 1/3, 1, 1/3.
       s.copy(s.glo(), s.aux());
       s.blur(s.aux());
       s.pass(s.light());
     }},
    {"flare",
     [](const Steps& s) {
       s.pass(s.bright());
       // The slot may hold an earlier picture, and pixels outside the kept slices have to be zero
       // before the blur spreads them.
       s.rec.Zero(s.aux(), 0, s.bytes());
       s.pass(20);
       // A streak across the scanned lines: the kept slices blurred along them.
       const std::int32_t r = s.fx.i[1];
       // Three equal boxes smooth the streak; a radius of zero or less records no blur and leaves
       // the slices as they are.
       const std::array<std::int32_t, 3> radii = {r, r, r};
       s.engine.box_blur(s.rec, s.W, s.H, s.aux(), radii, true,
                         static_cast<std::uint32_t>(s.fx.i[0]));
       s.pass(s.light());
     }},
    {"blur", [](const Steps& s) { s.blur(s.lay); }},
}};

}  // namespace

Fx FxOf(const FX& fx, std::uint32_t W, std::uint32_t H, std::uint32_t kind) {
  Fx b{.w = W,
       .h = H,
       .kind = kind,
       .f = fx.f,
       .v = fx.v,
       .tinted = fx.tint ? 1u : 0u,
       .i0 = fx.i[0],
       .i1 = fx.i[1],
       .p = fx.p};
  if (fx.tint) b.tint = {(*fx.tint)[0], (*fx.tint)[1], (*fx.tint)[2], 0};
  // Bands past the block's fixed array are dropped silently: of ten, the first eight are passed
  // on.
  for (std::size_t k = 0; k < std::min<std::size_t>(fx.bands.size(), b.bands.size()); ++k)
    b.bands[k] = fx.bands[k];
  return b;
}

errs::Status EffectPasses(RenderEngine& engine, Recording& rec, std::uint32_t W, std::uint32_t H,
                          const GpuBuffer& lay, const FX& fx) {
  auto found = std::find_if(recipes.begin(), recipes.end(),
                            [&](const Named& n) { return n.kind == fx.kind; });
  // Fails before this effect has recorded anything.
  if (found == recipes.end()) return errs::Error(fmt::format("no effect {} on the GPU", fx.kind));
  found->recipe(Steps{engine, rec, W, H, lay, fx});
  return {};
}

PixelBox LayerExtent(const wireLayer& layer, std::uint32_t W, std::uint32_t H) {
  // An effect can draw outside the rect, as a shadow moved one pixel right does, so the whole
  // frame counts.
  if (layer.fill || !layer.fx.empty() || layer.echo || layer.trail) return {0, 0, W, H};
  return OnCanvas(layer.rect, W, H);
}

bool KeepsStates(const wireLayer& layer) {
  return layer.echo || layer.trail ||
         (layer.matte && layer.matte->layer && KeepsStates(*layer.matte->layer));
}

void RenderEngine::fx_pass(Recording& rec, std::uint32_t W, std::uint32_t H, const GpuBuffer& lay,
                           const GpuBuffer* state, const Fx& block) {
  const std::uint64_t bytes = std::uint64_t{W} * H * 16;
  const GpuBuffer& glo = Take(Slot::glo, bytes);
  // The third binding is the kept echo or trail picture when one is given, otherwise aux.
  const GpuBuffer& third = state != nullptr ? *state : Take(Slot::aux, bytes);
  // Built for its one kind: the others' code compiled out. Kind 0 and
  // those past 30 change nothing.
  const std::uint32_t only = block.kind >= 1 && block.kind <= 30 ? 1u << block.kind : 0u;
  if (block.kind == 20) {
    // This kind is dispatched once along a line count, not over pixels: rows when i0 is non-zero,
    // columns otherwise.
    const std::uint32_t lines = block.i0 != 0 ? H : W;
    rec.Run(Kernel::fxpix, {lay, glo, third, Bind::block(block)}, GroupsOf16(lines), 1, 1, only);
    return;
  }
  rec.Run(Kernel::fxpix, {lay, glo, third, Bind::block(block)}, GroupsOf16(W), GroupsOf16(H), 1,
          only);
}

void RenderEngine::box_pass(Recording& rec, std::uint32_t W, std::uint32_t H, std::int32_t r,
                            std::uint32_t dir, const GpuBuffer& src, const GpuBuffer& dst) {
  const Box bx{.w = W, .h = H, .r = r, .dir = dir};
  rec.Run(Kernel::box, {src, dst, Bind::block(bx)}, GroupsOf16(W), GroupsOf16(H));
}

// The result always ends in buf, which must not be the tmp slot. Radii apply in turn, each to the
// previous result: by 1, the row 0, 0.3, 0.6, 0.9 becomes 0.1, 0.3, 0.6, 0.8, its end pixels
// repeated past the edge.
void RenderEngine::box_blur(Recording& rec, std::uint32_t W, std::uint32_t H, const GpuBuffer& buf,
                            std::span<const std::int32_t> radii, bool oneWay, std::uint32_t dir) {
  const std::uint64_t bytes = std::uint64_t{W} * H * 16;
  const GpuBuffer& tmp = Take(Slot::tmp, bytes);
  for (std::int32_t r : radii) {
    if (r <= 0) continue;
    if (oneWay) {
      box_pass(rec, W, H, r, dir, buf, tmp);
      // A single pass leaves its result in tmp, so it is copied back; the two-way case returns to
      // buf by its second pass.
      rec.Copy(tmp, 0, buf, 0, bytes);
    } else {
      box_pass(rec, W, H, r, 0, buf, tmp);
      box_pass(rec, W, H, r, 1, tmp, buf);
    }
  }
}

}  // namespace tulvo::gpu
