// A path that names one file: the system would end a name at a NUL byte and
// reach another file than the one the caller named.
#pragma once

#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::safefile {

// An invalid error "a path can't hold a NUL byte" for a path holding one.
errs::Status WholePath(std::string_view path);

}  // namespace tulvo::safefile
