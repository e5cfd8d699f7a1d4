// The layer rules of the set command (effects, keys and the layer's
// compositing fields) and the check of a motion clip's composition.
#pragma once

#include "internal/engine/edit/op.h"
#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Applies the command's effects, keys and layer fields to the clip in
// place; the first refusal ends it.
errs::Status setLayer(const Timeline& t, Clip& c, const Op& op);

// Refuses a composition record the renderer could not draw; drops the
// record's empty key lists.
errs::Status checkMotion(const Timeline& t, Motion* m);

}  // namespace tulvo::engine
