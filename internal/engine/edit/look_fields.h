// The look rules of the set command: fades, speed and freeze, dissolve,
// grade primaries and title fields. Titles and solids use them as they are
// made, and the dissolve transition for its one field.
#pragma once

#include <string>
#include <string_view>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Applies the command's look fields to the clip in place, in their fixed
// order; the first refusal ends it. Sources are at the timeline's rate.
errs::Status setLook(const Sources& sources, Timeline& t, Clip& c, const Op& op);

// The words after "style: " for an error met reading a title's merged style.
std::string styleError(std::string_view message);

}  // namespace tulvo::engine
