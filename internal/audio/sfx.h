// The synthesised sound effects: each answers its finished stereo samples
// at SFXRate, the same every time (every noise source has a fixed seed).
#pragma once

#include <cstdint>

#include "internal/audio/sfx_blocks.h"

namespace tulvo::audio {

// Air across the frame, its band sweeping from lo up to hi at peakAt and
// back; pan 1 travels left to right, -1 right to left, 0 stays centred.
Stereo Whoosh(double secs, double peakAt, double lo, double hi, double pan);
Stereo WhooshHit();

// A hit with a room that grows with size.
Stereo Impact(double secs, double size);
Stereo SubDrop();
Stereo Boom();
Stereo Kick808();
Stereo Braam();

Stereo Riser(double secs);
Stereo ReverseSwell();

Stereo Pop();
Stereo Click();
Stereo Tick();
Stereo Ding();
Stereo Keystroke();

// Broken stutters and bit crush; another seed gives another sound.
Stereo Glitch(double secs, uint64_t seed);
Stereo Static();
Stereo Zap();

Stereo Shutter();
Stereo Clap();
Stereo Heartbeat();

Stereo Rumble();

}  // namespace tulvo::audio
