// Puts a finished render's temporary file under its name.
#pragma once

#include <string>

#include "internal/errs/error.h"

namespace tulvo::jobs {

// Renames from to to. Without replace a file already at to stays as it is
// and the rename fails with EEXIST, however late that file appeared.
errs::Status PlaceFile(const std::string& from, const std::string& to, bool replace);

}  // namespace tulvo::jobs
