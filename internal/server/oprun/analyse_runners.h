// The runners of the analyses whose measures exist here: a source's music
// (analyse.sound), a stretch's grey levels (analyse.scopes), a composed
// frame's levels and colour (analyse.frame), the mix's loudness
// (analyse.mix), a source's movement (analyse.motion) and a keying
// screen's colour (analyse.key_colour).
#pragma once

#include <map>
#include <stop_token>
#include <string>

#include "internal/errs/error.h"
#include "internal/ops/key_colour.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// The runners by op name.
std::map<std::string, server::OpRunner, std::less<>> analyseRunners();

// The colour round the edges of the source's frame, read small (160 × 90)
// from its plate by one FFmpeg run of at most two minutes; stills need no
// frame.
errs::Result<ops::ScreenColour> ScreenColourOf(std::stop_token stop, const server::Server& s,
                                               const engine::Source& src, int64_t frame,
                                               double fps);

}  // namespace tulvo::oprun
