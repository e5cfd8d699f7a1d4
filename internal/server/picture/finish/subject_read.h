// Following a subject through a source range at eight samples a second:
// a subject of a given colour, or whatever moves against the background.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/render/subject.h"
#include "internal/server/host/host.h"

namespace tulvo::finish {

// The smoothed points of the subject in source frames from..to (to the end
// of the media when to is not past from), read at fps. A colour "#rrggbb"
// follows its hue (any other text follows red, white's hue); an empty one
// follows what moves once the camera's own move is taken out.
errs::Result<std::vector<render::SubjPoint>> SubjectRead(const server::Server& s,
                                                         std::string_view sourceID, int64_t from,
                                                         int64_t to, std::string_view colour,
                                                         double fps);

// Whether a pixel of 8-bit red, green and blue is near enough to the hue.
bool HueMatch(uint8_t r, uint8_t g, uint8_t b, float hue);

}  // namespace tulvo::finish
