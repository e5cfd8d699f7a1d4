// The clip's picture effects on the CPU, applied after its picture is placed,
// masked and graded.
#pragma once

#include <cstdint>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::render {

// Applies clip c's effects to the w × h premultiplied RGBA picture at
// timeline frame f, each amount read at clip frame o. The kinds the
// compositor or the reading of the source carry out are left to them. The
// chain's own effects are not drawn here yet: the first one that is on
// answers "the effect <kind> is not drawn here yet" and the picture is left
// as it was.
errs::Status FXApply(float* pic, int w, int h, const engine::Clip& c, int64_t f, double o);

}  // namespace tulvo::render
