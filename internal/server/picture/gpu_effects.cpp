/*
 * Turns a clip's effects into GPU records by looking up one kind after another in a fixed
 * sequence, so the order of the blocks in FxOf is the order of the records. A local helper finds
 * the effect, reads its amount and hands it to the block both raw and held to 1; the block scales
 * sizes given as fractions of the canvas to pixels and fills in defaults. The two key blocks also
 * call refinements, which puts the matte records straight after the key they belong to.
 */
#include "internal/server/picture/gpu_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "internal/engine/eval/keys.h"
#include "internal/render/hue.h"
#include "internal/render/looks.h"
#include "internal/text/blur.h"
#include "internal/text/colours.h"

namespace tulvo::picture {

namespace {

// The box radii of a blur of sigma; none below half a pixel, where the
// CPU's blur leaves the picture as it is.
std::vector<int32_t> boxes(double sigma) {
  // Written as a negation so that a NaN sigma gives no boxes either.
  if (!(sigma >= 0.5)) return {};
  const std::array<int, 3> b = text::BoxesFor(sigma);
  return {b[0], b[1], b[2]};
}

// The r, g, b given are the default colour in bytes; the result holds channels from 0 to 1, so 255
// becomes 1.
gpu::RGB rgbOf(std::string_view color, uint8_t r, uint8_t g, uint8_t b) {
  return text::RGBOf(color, {r, g, b, 255});
}

bool colourSet(std::string_view color) { return !color.empty() && color != "none"; }

double radians(double deg) { return deg * std::numbers::pi / 180; }

int32_t rounded(double v) { return int32_t(std::round(v)); }

// s when it is above 0, else the default x.
double or_(double s, double x) { return s > 0 ? s : x; }

// The matte refinements that follow a key.
void refinements(std::vector<gpu::FX>& out, const engine::Effect& e, int H) {
  // Choke and blur share one matte record, whose sigma is the larger of the two as a percentage of
  // the height: a choke of 2 at 1080 rows gives 21.6. The sign of the choke picks p, and a blur
  // alone gets 0 and 1. The record is sent even when sigma is too small for boxes.
  if (e.choke != 0 || e.matte_blur > 0) {
    const double sigma = H * std::max(std::abs(e.choke), e.matte_blur) / 100;
    const std::array<float, 4> p = e.choke > 0   ? std::array<float, 4>{0.05f, 0.45f, 0, 0}
                                   : e.choke < 0 ? std::array<float, 4>{0.5f, 0.45f, 0, 0}
                                                 : std::array<float, 4>{0, 1, 0, 0};
    out.push_back({.kind = "matte", .boxes = boxes(sigma), .p = p});
  }
  if (e.show_matte) out.push_back({.kind = "show_matte"});
}

}  // namespace

std::vector<gpu::FX> FxOf(const engine::Clip& c, int64_t f, int W, int H, double o) {
  std::vector<gpu::FX> out;
  // Runs add(effect, a, k) for the clip's first effect of the kind when its
  // amount a is above 0; k is a held to 1.
  auto each = [&](std::string_view kind, auto add) {
    // Only the first effect of the kind is looked at: when its amount is 0, a second one further
    // down the list is not tried.
    const engine::Effect* e = engine::EffectOf(c, kind);
    if (!e) return;
    const double a = engine::Amount(c, *e, o);
    if (a > 0) add(*e, a, std::min(a, 1.0));
  };
  each("chroma_key", [&](const engine::Effect& e, double, double k) {
    const gpu::RGB key = rgbOf(e.color, 0, 255, 0);
    const float soft = float(or_(e.size, 0.12));
    const int32_t spill = e.no_spill ? 1 : 0;
    // A key with a dominant channel is sent as that channel's index, 1 for green; a negative index
    // means none dominates, and the key goes by colour distance instead.
    if (const int ch = render::Dominant(key[0], key[1], key[2]); ch >= 0) {
      out.push_back({.kind = "chroma_key", .p = {float(k), soft, 0, 0}, .i = {ch, spill}});
    } else {
      const double R = key[0], G = key[1], B = key[2];
      // The weights add up to 1, so a grey key has B − Y and R − Y of 0. Magenta has Y = 0.2848
      // and sends about 0.385 and 0.454.
      const double Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
      out.push_back({.kind = "chroma_distance",
                     .p = {float(k), soft, float(0.5389 * (B - Y)), float(0.635 * (R - Y))},
                     .i = {0, spill}});
    }
    refinements(out, e, H);
  });
  each("luma_key", [&](const engine::Effect& e, double, double k) {
    // Without a high the band runs up to 1 and a low of 0 becomes 0.05. With a high set, the low
    // is taken as it stands, so a band may start at 0.
    const double hi = e.high > 0 ? e.high : 1;
    const double lo = e.high > 0 ? e.low : or_(e.low, 0.05);
    out.push_back({.kind = "luma_key",
                   .p = {float(k), float(lo), float(hi), float(or_(e.size, 0.05))},
                   .i = {e.invert ? 1 : 0, 0}});
    refinements(out, e, H);
  });
  each("invert", [&](const engine::Effect&, double, double k) {
    out.push_back({.kind = "invert", .v = float(k)});
  });
  each("mono", [&](const engine::Effect&, double, double k) {
    out.push_back({.kind = "mono", .v = float(k)});
  });
  each("color_pop", [&](const engine::Effect& e, double, double k) {
    const gpu::RGB c = rgbOf(e.color, 255, 0, 0);
    const float hue = render::HueOf(c[0], c[1], c[2]).hue;
    out.push_back({.kind = "color_pop", .p = {float(k), hue, float(or_(e.size, 0.08)), 0}});
  });
  each("ink", [&](const engine::Effect& e, double, double k) {
    out.push_back({.kind = "ink",
                   .tint = rgbOf(e.color, 255, 255, 255),
                   .p = {float(k), float(or_(e.size, 0.5)), 0, 0}});
  });
  each("edges", [&](const engine::Effect& e, double, double k) {
    // The integer division gives 1 at 1080 rows and 3 at 2160; below 720 it gives 0, which is
    // raised to 1.
    gpu::FX fx{.kind = "edges",
               .p = {float(k), float(or_(e.size, 1)), 0, 0},
               .i = {std::max(1, H / 720), 0}};
    if (colourSet(e.color)) fx.tint = rgbOf(e.color, 255, 255, 255);
    out.push_back(std::move(fx));
  });
  each("blur", [&](const engine::Effect&, double a, double) {
    const double sigma = 0.025 * a * H;
    // At 1080 rows an amount of 1 gives sigma 27, while 0.01 gives 0.27 and no record. The raw
    // amount is used, so 2 blurs twice as wide.
    if (sigma >= 0.5) out.push_back({.kind = "blur", .boxes = boxes(sigma)});
  });
  each("zoom_blur", [&](const engine::Effect&, double a, double) {
    const double u = 0.25 * a;
    // The step count grows with the longer side but stays within 4 and 32: at 1920 pixels an
    // amount of 1 asks for 240 and gets 32, and 0.01 asks for 3 and gets 4.
    const double steps = std::clamp(std::ceil(std::max(W, H) * u * 0.5), 4.0, 32.0);
    out.push_back({.kind = "zoom_blur", .p = {float(u), 0, 0, 0}, .i = {int32_t(steps), 0}});
  });
  each("glow", [&](const engine::Effect& e, double a, double) {
    // Unlike the blur, a glow whose sigma is under half a pixel is still sent, with empty boxes.
    gpu::FX fx{.kind = "glow", .v = float(1.6 * a), .boxes = boxes(or_(e.size, 0.02) * H)};
    if (!e.color.empty()) fx.tint = rgbOf(e.color, 255, 255, 255);
    out.push_back(std::move(fx));
  });
  each("halftone", [&](const engine::Effect& e, double, double k) {
    out.push_back(
        {.kind = "halftone", .p = {float(k), float(std::max(3.0, or_(e.size, 0.01) * H)), 0, 0}});
  });
  each("rgb_split", [&](const engine::Effect& e, double a, double) {
    // The offset is a share of the width turned by the angle, then rounded to whole pixels: at
    // 1920 wide an amount of 1 gives 38.4, so {38, 0} at angle 0 and {-38, 0} at 180.
    const double d = 0.02 * a * W, t = radians(e.angle);
    out.push_back(
        {.kind = "rgb_split", .i = {rounded(std::cos(t) * d), rounded(std::sin(t) * d)}});
  });
  each("halation", [&](const engine::Effect& e, double a, double) {
    out.push_back({.kind = "halation",
                   .boxes = boxes(or_(e.size, 0.012) * H),
                   .tint = rgbOf(e.color, 255, 84, 36),
                   .p = {0.7f, 0.25f, 0.85f, float(1.6 * a)}});
  });
  each("flare", [&](const engine::Effect& e, double a, double) {
    // The sine passes 0.7 at a little over 44 degrees, so 45 already counts as upright and n is
    // then measured on the height.
    const bool vertical = std::abs(std::sin(radians(e.angle))) > 0.7;
    // At 1920 wide the default size gives n = 160 and a strength of 7.2 times the amount. Size 1
    // upright at 1080 rows gives n = 360, whose 16.2 is held to 9.
    const double n = std::max(1.0, std::floor(or_(e.size, 0.25) * (vertical ? H : W) / 3));
    out.push_back({.kind = "flare",
                   .tint = rgbOf(e.color, 140, 184, 255),
                   .p = {0.8f, 0.15f, 0.9f, float(a * std::min(0.045 * n, 9.0))},
                   .i = {vertical ? 1 : 0, int32_t(n)}});
  });
  each("photocopy", [&](const engine::Effect& e, double, double k) {
    // The integer division keeps i the same for three frames running: frames 9, 10 and 11 all send
    // 3.
    out.push_back({.kind = "photocopy",
                   .boxes = boxes(0.0012 * H),
                   .tint = rgbOf(e.color, 241, 238, 228),
                   .p = {float(k), float(or_(e.size, 0.5)), 0, 0},
                   .i = {int32_t(f / 3), 0}});
  });
  each("glitch", [&](const engine::Effect& e, double a, double) {
    const std::vector<render::GlitchBand> bands = render::GlitchBands(W, H, e, f, c.id, a);
    // A frame without bands sends no record, though the effect's amount is above 0.
    if (bands.empty()) return;
    gpu::FX fx{.kind = "glitch", .i = {int32_t(bands.size()), 0}};
    // The second % W brings a negative remainder into 0 to W − 1: a shift of 5 and a split of 3 at
    // 640 wide give -8, then 632, which is 8 pixels to the left round the row.
    for (const render::GlitchBand& b : bands) {
      // Red is read this many pixels right of each pixel, round the row.
      const int from = ((-(b.shift + b.split)) % W + W) % W;
      fx.bands.push_back({float(b.row), float(b.height), float(from), float(b.split)});
    }
    out.push_back(std::move(fx));
  });
  each("scanlines", [&](const engine::Effect& e, double, double k) {
    const double period = std::max(2.0, or_(e.size, 0.004) * H);
    // At speed 1 the lines move an eighth of a period each frame. With a period of 4.32, frame 5
    // at speed 2 has moved 5.4, which leaves a phase of 1.08.
    const double phase = std::fmod(double(f) * e.speed * period * 0.125, period);
    out.push_back({.kind = "scanlines", .p = {float(0.45 * k), float(period), float(phase), 0}});
  });
  each("vignette", [&](const engine::Effect&, double a, double) {
    out.push_back({.kind = "vignette", .v = float(a)});
  });
  each("grain", [&](const engine::Effect&, double a, double) {
    out.push_back({.kind = "grain", .v = float(0.14 * a), .f = uint32_t(f)});
  });
  each("outline", [&](const engine::Effect& e, double, double k) {
    // The floor of one pixel keeps sigma at 0.7 or more, above the half pixel where boxes comes
    // back empty, so a small canvas still gets a spread outline.
    out.push_back({.kind = "outline",
                   .boxes = boxes(0.7 * std::max(1.0, or_(e.size, 0.006) * H)),
                   .tint = rgbOf(e.color, 255, 255, 255),
                   .p = {float(k), 0, 0, 0}});
  });
  each("shadow", [&](const engine::Effect& e, double, double k) {
    const double z = or_(e.size, 0.04);
    // An angle of 0 counts as unset and becomes 90, straight down: at 1080 rows the default size
    // then gives an offset of {0, 26}. A shadow to the right has to be asked for as 360.
    const double phi = radians(e.angle != 0 ? e.angle : 90);
    const double reach = z * 0.6 * H;
    out.push_back(
        {.kind = "shadow",
         .boxes = boxes(z * H),
         .tint = colourSet(e.color) ? rgbOf(e.color, 0, 0, 0) : gpu::RGB{0, 0, 0},
         .p = {float(k), 0, 0, 0},
         .i = {rounded(std::cos(phi) * reach), rounded(std::sin(phi) * reach)}});
  });
  return out;
}

}  // namespace tulvo::picture
