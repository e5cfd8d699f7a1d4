// Reading the GPU helper's answer lines.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/gpu/engine.h"

namespace tulvo::gpu {

// An answer line, which must hold one JSON object.
errs::Result<nlohmann::json> answerOf(std::string_view line);

// What every answer says: whether the request was done, and if not why.
struct Said {
  bool ok = false;
  std::string error;
};
errs::Result<Said> saidOf(const nlohmann::json& answer);

// The device description of a hello answer; a missing key keeps its zero
// value, a key of the wrong type fails.
errs::Result<Info> infoOf(const nlohmann::json& answer);

}  // namespace tulvo::gpu
