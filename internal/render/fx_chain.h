// The clip's picture effects on the CPU, applied after its picture is placed,
// masked and graded.
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/engine/model/records.h"
#include "internal/render/looks.h"

namespace tulvo::render {

// The first effect of the kind in clip c, its amount keyed under the kind
// and read at clip frame o.
FoundFX FXOf(const engine::Clip& c, std::string_view kind, double o);

// Applies clip c's effects to the w × h premultiplied RGBA picture at
// timeline frame f, each amount read at clip frame o, in the chain's fixed
// order whatever the order of the clip's list; an effect runs when its
// amount is above 0. The kinds the compositor or the reading of the source
// carry out, and kinds the chain does not know, are left alone.
void FXApply(float* pic, int w, int h, const engine::Clip& c, int64_t f, double o);

}  // namespace tulvo::render
