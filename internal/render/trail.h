// The trail look: each frame's result fades behind the next frame's picture.
#pragma once

#include <cstdint>

#include "internal/engine/model/look.h"
#include "internal/text/pic.h"

namespace tulvo::render {

// What the compositor keeps per clip between frames: the frame the picture
// was made at and the result of that frame.
struct TrailPic {
  int64_t frame = -1;
  text::Pic pic;
};

// Lays the kept picture, faded by 0.5 + 0.35·min(1, amount) (tinted with the
// effect's color unless that is empty or "none"), behind buf, and keeps the
// result. Call it for the frame right after kept.frame, and set kept.frame;
// on any other frame the caller starts afresh from a copy of buf. An amount
// of 0 or less changes nothing; a kept picture of another size is replaced
// by a copy of buf.
void TrailStep(text::Pic& buf, TrailPic& kept, const engine::Effect& fx, double amount);

}  // namespace tulvo::render
