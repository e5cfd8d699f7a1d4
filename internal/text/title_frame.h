// One frame of a title clip: the laid-out title's fill, band, boxes and
// units at their states on the frame.
#pragma once

#include <cstdint>

#include "internal/engine/model/look.h"
#include "internal/errs/error.h"
#include "internal/text/pic.h"

namespace tulvo::text {

// Frame f of a title clip n frames long at fps, w × h: bottom to top the
// fill, the dark band, the backing boxes and the units in reading order.
// A side below 1 or above 16384 is refused; otherwise SetOf's error.
errs::Result<Pic> TitleFrame(const engine::Title& t, int64_t f, int64_t n, int w, int h,
                             double fps);

// TitleFrame drawn into pic, whose storage is kept when it is already the
// size: a layer drawn every frame need not take fresh memory each time.
errs::Status DrawTitleFrame(Pic& pic, const engine::Title& t, int64_t f, int64_t n, int w, int h,
                            double fps);

}  // namespace tulvo::text
