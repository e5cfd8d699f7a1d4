// The picture of a stretch of a source's sound, with its beats, bars and
// hits and the timeline's cuts over it, for the agent's look at sound.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/audio/hearing.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::render {

// The source frames at which the timeline's picture cuts while a clip of
// the source plays at normal speed on a sound track, smallest first; a
// cut under two such clips is there twice.
std::vector<int64_t> CutsOver(const engine::Timeline& t, std::string_view sourceID);

// A width × height JPEG of mono samples (−1 … 1, spread evenly over source
// frames from … to) over the hearing's beats and bars, with its hits as
// ticks from the top and the cuts as marks along the bottom.
errs::Result<std::string> Waveform(std::span<const double> samples, const audio::Hearing& hearing,
                                   int64_t from, int64_t to, const std::vector<int64_t>& cuts,
                                   int width, int height);

}  // namespace tulvo::render
