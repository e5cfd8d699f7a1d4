// The look tool's modes that listen to the cut and watch it play:
// what=sound, loudness, watch and review.
#pragma once

#include "internal/errs/error.h"
#include "internal/server/agent/tools/look.h"

namespace tulvo::tools {

// A source's waveform with its beats, bars and hits, and the cuts over it.
errs::Result<server::OpOut> lookSound(const server::Server& s, const Look& look);
// The mix's loudness every half second over the range, against the targets.
errs::Result<server::OpOut> lookLoudness(const server::Server& s, const Look& look);
// The cut watched over the range: what a viewer would stumble on, and a
// sheet of frames spread over it.
errs::Result<server::OpOut> lookWatch(const server::Server& s, const Look& look);
// The cut's numbers, sheets, checks and brief with the rubric the agent
// scores it by; of a named variant of the run, or of the view.
errs::Result<server::OpOut> lookReview(const server::Server& s, const Look& look);

}  // namespace tulvo::tools
