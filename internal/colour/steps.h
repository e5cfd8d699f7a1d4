// The step kinds a colour program is made of, each compiled into a function
// with its parameters worked out.
#pragma once

#include <string>

#include "internal/colour/program.h"

namespace tulvo::colour {

// A per-channel step (log_camera, log, exponent, moncurve, range, table,
// curve, pq_encode, hlg_encode, apple_log_decode); errors name key.
errs::Result<StepFn> ChannelStep(const std::string& key, const Step& s, const Tables& tables);

// A whole-triple fixed function, by its style.
errs::Result<StepFn> FixedStep(const std::string& key, const Step& s);

// out = A·in + a, with A row by row.
StepFn MatrixStep(const std::array<double, 9>& A, const RGB64& a);

}  // namespace tulvo::colour
