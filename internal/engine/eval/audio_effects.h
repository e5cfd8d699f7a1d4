// The sound effect chains of clips (afx) and tracks (fx): the test a list
// passes before it replaces the old one, and whether a timeline's sound
// carries work beyond plain levels.
#pragma once

#include <span>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Every entry of the list, in order; the first failing test is the refusal.
// Numbers the sound chain turns into FFmpeg options are kept where FFmpeg
// takes them; a 0 is a number left out, which the chain fills with its
// default.
errs::Status checkAFX(std::span<const AudioFX> list);

// Whether any track or clip carries sound effects, pan, routing, sound keys
// or a ramped sound clip; levels, mutes and fades alone do not count.
bool SoundWorked(const Timeline& t);

}  // namespace tulvo::engine
