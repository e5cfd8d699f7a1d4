// Reading a helper's answer lines. who names the helper, or what it sent,
// at the start of messages ("the plug-in host", "the GPU helper").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"

namespace tulvo::plughost {

// An answer line, which must hold one JSON object.
errs::Result<nlohmann::json> AnswerOf(std::string_view line, std::string_view who);

// A member of an answer: a missing or null one leaves into as it is, one of
// another type fails "<who>'s "key" is not …".
errs::Status ReadFlag(const nlohmann::json& answer, std::string_view key, std::string_view who,
                      bool& into);
errs::Status ReadText(const nlohmann::json& answer, std::string_view key, std::string_view who,
                      std::string& into);
// A whole number past the 64-bit range reads as the largest one.
errs::Status ReadWhole(const nlohmann::json& answer, std::string_view key, std::string_view who,
                       int64_t& into);

// What every answer says: whether the request was done, and if not why.
struct Said {
  bool ok = false;
  std::string error;
};
errs::Result<Said> ReadSaid(const nlohmann::json& answer, std::string_view who);

}  // namespace tulvo::plughost
