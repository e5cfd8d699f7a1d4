// Laying copies of clips down again at a frame, as paste does.
#pragma once

#include <cstdint>
#include <vector>

#include "internal/engine/edit/commands.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Lays copies of the items (clips as a timeline holds them, their at
// counted from the paste point) down at `at`, over what is there, with new
// ids and links; tracks they name that the timeline lacks are added.
errs::Status paste(const Sources& sources, Timeline& t, const std::vector<Clip>& items, int64_t at);

errs::Status cmdPaste(Ctx& x);

}  // namespace tulvo::engine
