// Reading the GPU helper's hello answer.
#pragma once

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/gpu/engine.h"

namespace tulvo::gpu {

// The words for the helper that begin the messages of its answers.
inline constexpr std::string_view kWho = "the GPU helper";

// The device description of a hello answer; a missing key keeps its zero
// value, a key of the wrong type fails.
errs::Result<Info> infoOf(const nlohmann::json& answer);

}  // namespace tulvo::gpu
