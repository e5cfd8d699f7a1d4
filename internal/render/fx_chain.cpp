/*
 * Draws a clip's effects into its picture in place, each step working on what the one before it
 * left. The order is fixed by the calls in FXApply, whatever order the clip holds its effects in,
 * so moving a call changes the picture. Amounts are taken at o, while f goes to the steps that
 * need the frame.
 */
#include "internal/render/fx_chain.h"

#include <algorithm>

#include "internal/engine/eval/keys.h"
#include "internal/render/blur_fx.h"
#include "internal/render/keys.h"
#include "internal/render/light_fx.h"
#include "internal/render/stylise.h"

namespace tulvo::render {

FoundFX FXOf(const engine::Clip& c, std::string_view kind, double o) {
  const engine::Effect* e = engine::EffectOf(c, kind);
  // A kind the clip lacks gives a null fx, which step tests before using it.
  if (!e) return {};
  return {e, engine::Amount(c, *e, o)};
}

void FXApply(float* pic, int w, int h, const engine::Clip& c, int64_t f, double o) {
  const FXFinder find = [&](std::string_view kind) { return FXOf(c, kind, o); };
  // Runs draw(effect, k) when the kind is on, k held to 1 where clamped.
  auto step = [&](std::string_view kind, bool clamped, auto draw) {
    const FoundFX at = find(kind);
    if (at.fx && at.amount > 0) draw(*at.fx, clamped ? std::min(1.0, at.amount) : at.amount);
  };
  auto plain = [&](void (*fx)(float*, int, int, const engine::Effect&, double)) {
    // Captured by value, since fx is a parameter of plain and is gone once the inner lambda is
    // returned.
    return [=](const engine::Effect& e, double k) { fx(pic, w, h, e, k); };
  };
  step("chroma_key", true, [&](const engine::Effect& e, double k) {
    chromaKey(pic, w, h, e, k);
    matteControls(pic, w, h, e);
  });
  step("luma_key", true, [&](const engine::Effect& e, double k) {
    lumaKey(pic, w, h, e, k);
    matteControls(pic, w, h, e);
  });
  step("invert", true, plain(invert));
  step("mono", true, plain(mono));
  step("color_pop", true, plain(colorPop));
  step("ink", true, plain(inkOf));
  step("edges", true, plain(edgesOf));
  step("blur", false, plain(blur));
  step("zoom_blur", false, [&](const engine::Effect&, double z) { zoomBlur(pic, w, h, 0.25 * z); });
  step("glow", false, plain(glow));
  step("halftone", true, plain(halftone));
  step("rgb_split", false, plain(rgbSplit));
  // Halation, flare, photocopy, glitch and scanlines.
  looksApply(pic, w, h, c, find, f);
  step("vignette", false, plain(vignette));
  step("grain", false, [&](const engine::Effect& e, double b) { grain(pic, w, h, e, b, f); });
  // Takes the finder, as looksApply does, and looks up its own effects; the shadow after it is
  // drawn from the outlined picture.
  outlineApply(pic, w, h, find);
  step("shadow", true, plain(dropShadow));
}

}  // namespace tulvo::render
