// Fades and dissolves carried from a clip to its linked partners.
#pragma once

#include <string_view>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine {

// Gives the clip's partners on other writable tracks the command's fade_in,
// fade_out and dissolve, each fitted to the partner; a dissolve the
// partner's handles cannot hold leaves it as it was.
void fadeLinked(const Sources& sources, Timeline& t, std::string_view id, const Op& op);

}  // namespace tulvo::engine
