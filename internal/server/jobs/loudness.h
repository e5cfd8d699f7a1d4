// Two-pass loudness normalisation of a mix: the first pass measures it,
// and the answer is the filter the render adds after "[aout]".
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/picture/compounds.h"

namespace tulvo::jobs {

// What a run of a mix printed, trimmed of white space at both ends; when
// longer than 400 bytes, "…" and its last 400.
std::string OutputTail(std::string_view output);

// The loudness filter from the first pass's output: a plain gain when the
// true peak stays under the ceiling, else loudnorm's second pass; empty for
// silence.
errs::Result<std::string> LoudnessStep(std::string_view out, double target, double ceiling);

// The first pass over a sound graph whose inputs count from 1, as in the
// render, then LoudnessStep.
errs::Result<std::string> MeasureMix(std::stop_token stop, const picture::SoundInputs& g,
                                     double target, double ceiling);

}  // namespace tulvo::jobs
