#include "internal/render/fx_chain.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "internal/engine/eval/keys.h"

namespace tulvo::render {

namespace {

// Kinds the chain leaves to the compositor (fill blur, echo, trail, motion
// blur), to the clip's transform (shake) or to the choice of the source
// picture (steps, smooth slow motion).
constexpr std::array<std::string_view, 7> leftKinds = {
    "fill_blur", "echo", "trail", "shake", "motion_blur", "steps", "smooth_slow"};

}  // namespace

errs::Status FXApply(float*, int, int, const engine::Clip& c, int64_t, double o) {
  for (const engine::Effect& e : c.fx)
    if (std::find(leftKinds.begin(), leftKinds.end(), e.kind) == leftKinds.end() &&
        engine::Amount(c, e, o) > 0)
      return errs::Error("the effect " + e.kind + " is not drawn here yet");
  return {};
}

}  // namespace tulvo::render
