// The GPU helper's strict reader of one request line. A member a record
// does not know is skipped (and may repeat); a missing required member, a
// member given twice, a value of the wrong type or a fixed array of the
// wrong length refuses the whole line. Integers take only whole numbers
// within their width and sign; floats take any number, rounded to the
// nearest 32-bit float; null stands for absent only where a member may be
// none.
#pragma once

#include <string_view>
#include <variant>

#include "internal/errs/error.h"
#include "internal/gpu/wire/records.h"

namespace tulvo::gpu {

struct Hello {
  friend bool operator==(const Hello&, const Hello&) = default;
};

using Request = std::variant<Hello, wire, Forget>;

// The request a line holds, or the reason it is refused: the JSON parser's
// own message for a syntax error anywhere in the line, else one beginning
// "missing field", "duplicate field", "unknown variant", "invalid type" or
// "invalid length".
errs::Result<Request> ReadRequest(std::string_view line);

}  // namespace tulvo::gpu
