#include "internal/render/fx_chain.h"

#include <algorithm>
#include <string>

#include "internal/engine/eval/keys.h"
#include "internal/render/keys.h"
#include "internal/render/stylise.h"

namespace tulvo::render {

namespace {

// What a step draws on.
struct Canvas {
  float* pic;
  int w, h;
  const engine::Clip& clip;
  int64_t frame;
};

using Draw = void (*)(const Canvas&, const engine::Effect&, double k);

// A step of the chain: its kind, whether its amount is held to 1, and how it
// draws (null while it is not drawn here).
struct Step {
  std::string_view kind;
  bool clamped;
  Draw draw;
};

template <void (*Fx)(float*, int, int, const engine::Effect&, double)>
void plain(const Canvas& d, const engine::Effect& e, double k) {
  Fx(d.pic, d.w, d.h, e, k);
}

constexpr Step chain[] = {
    {"chroma_key", true,
     [](const Canvas& d, const engine::Effect& e, double k) {
       chromaKey(d.pic, d.w, d.h, e, k);
       matteControls(d.pic, d.w, d.h, e);
     }},
    {"luma_key", true,
     [](const Canvas& d, const engine::Effect& e, double k) {
       lumaKey(d.pic, d.w, d.h, e, k);
       matteControls(d.pic, d.w, d.h, e);
     }},
    {"invert", true, plain<invert>},
    {"mono", true, plain<mono>},
    {"color_pop", true, plain<colorPop>},
    {"ink", true, plain<inkOf>},
    {"edges", true, plain<edgesOf>},
    {"blur", false, nullptr},
    {"zoom_blur", false, nullptr},
    {"glow", false, nullptr},
    {"halftone", true, plain<halftone>},
    {"rgb_split", false, plain<rgbSplit>},
    {"halation", false, nullptr},
    {"flare", false, nullptr},
    {"photocopy", false, nullptr},
    {"glitch", false, nullptr},
    {"scanlines", false, nullptr},
    {"vignette", false, plain<vignette>},
    {"grain", false,
     [](const Canvas& d, const engine::Effect& e, double k) {
       grain(d.pic, d.w, d.h, e, k, d.frame);
     }},
    {"outline", false, nullptr},
    {"shadow", true, nullptr},
};

}  // namespace

FXAt FXOf(const engine::Clip& c, std::string_view kind, double o) {
  const engine::Effect* e = engine::EffectOf(c, kind);
  if (!e) return {};
  return {e, engine::Amount(c, *e, o)};
}

errs::Status FXApply(float* pic, int w, int h, const engine::Clip& c, int64_t f, double o) {
  // Refused before anything is drawn, so the picture stays as it was.
  for (const Step& s : chain)
    if (!s.draw && FXOf(c, s.kind, o).amount > 0)
      return errs::Error("the effect " + std::string(s.kind) + " is not drawn here yet");
  const Canvas d{pic, w, h, c, f};
  for (const Step& s : chain) {
    const FXAt at = FXOf(c, s.kind, o);
    if (!(at.amount > 0)) continue;
    s.draw(d, *at.e, s.clamped ? std::min(1.0, at.amount) : at.amount);
  }
  return {};
}

}  // namespace tulvo::render
