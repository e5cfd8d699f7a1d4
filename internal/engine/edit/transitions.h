// Named transitions into a clip, written as its dissolve, as keys and
// effects on both sides of the cut, or as a solid over the cut.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Sets the clip's dissolve to n frames through the look rules of set,
// passing their refusals on.
using DissolveRule = std::function<errs::Status(Clip& c, int64_t n)>;

// Dresses the cut into c, a clip of t, with the kind over n frames (8 when
// below 1). Flash and dip add a solid clip, and maybe a video track, to t,
// which leaves clip pointers into t dangling; c and the clip before it are
// not changed then.
errs::Status transition(const Sources& sources, Timeline& t, Clip& c, std::string_view kind,
                        int64_t n, std::string_view dir, std::string_view color,
                        const DissolveRule& dissolve);

}  // namespace tulvo::engine
