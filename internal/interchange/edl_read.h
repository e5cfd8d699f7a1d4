// A CMX3600 edit decision list read into the interchange timeline: its
// events as clips that carry their reels, names and source time codes.
#pragma once

#include <string_view>

#include "internal/errs/error.h"
#include "internal/interchange/xtimeline.h"

namespace tulvo::interchange {

// The list at the project's rate (24 when it names none). Fails only when
// the list makes no clip.
errs::Result<Xtimeline> readEDL(std::string_view text, double rate);

}  // namespace tulvo::interchange
