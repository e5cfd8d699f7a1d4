// The refusal sentence of a command or of a rule a record breaks.
#pragma once

#include <fmt/format.h>

#include <utility>

#include "internal/errs/error.h"

namespace tulvo::engine {

// A refusal, formatted with fmt (a %q is textfmt::Quote).
template <class... A>
errs::Error fail(fmt::format_string<A...> f, A&&... a) {
  return errs::Error(fmt::format(f, std::forward<A>(a)...));
}

}  // namespace tulvo::engine
