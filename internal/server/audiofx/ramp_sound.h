// The sound of a clip whose speed is keyed: the source cut into overlapping
// grains, each laid where the ramp puts it, so the pitch stays natural
// while the speed changes.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::audiofx {

// The stereo 48 kHz WAV file of the clip's sound from clip frame -pre for
// total frames at fps (its sample 0 is clip frame -pre), read from the
// source media file and kept in the folder cache/ramps of the project
// folder dir under the SHA-1 of what decides it.
errs::Result<std::string> RampSound(std::stop_token stop, const std::string& dir,
                                    const std::string& file, const engine::Clip& clip, int64_t pre,
                                    int64_t total, double fps);

}  // namespace tulvo::audiofx
