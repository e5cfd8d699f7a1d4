// The clip's picture effects on the CPU, applied after its picture is placed,
// masked and graded.
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::render {

// The clip's first effect of a kind and its amount at the position; a null
// effect and 0 when the clip has none.
struct FXAt {
  const engine::Effect* e = nullptr;
  double amount = 0;
};

// The first effect of the kind in clip c, its amount keyed under the kind
// and read at clip frame o.
FXAt FXOf(const engine::Clip& c, std::string_view kind, double o);

// Applies clip c's effects to the w × h premultiplied RGBA picture at
// timeline frame f, each amount read at clip frame o, in the chain's fixed
// order whatever the order of the clip's list; an effect runs when its
// amount is above 0. The kinds the compositor or the reading of the source
// carry out are left to them. A kind that is on but not drawn here yet
// answers "the effect <kind> is not drawn here yet", and the picture is left
// as it was.
errs::Status FXApply(float* pic, int w, int h, const engine::Clip& c, int64_t f, double o);

}  // namespace tulvo::render
