// An OTIO document read into the interchange timeline, our own clip and
// track records restored from its "tulvo" metadata.
#pragma once

#include <string_view>

#include "internal/errs/error.h"
#include "internal/interchange/otio_items.h"
#include "internal/interchange/xtimeline.h"

namespace tulvo::interchange {

// Stacks, and FCPXML's storylines, nest at most this deep; a deeper
// document is refused.
inline constexpr int kMaxStacks = 64;

errs::Result<Xtimeline> ReadOTIO(std::string_view bytes);

// The length in seconds of a stack's longest track.
double OTIOSpan(const OTIOItem& stack);

}  // namespace tulvo::interchange
