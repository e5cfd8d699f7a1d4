// The bounds of a title record's style fields, checked once the record is
// built from a look, a style and single fields.
#pragma once

#include <string>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Refuses the first field out of bounds; on success lower-cases the
// record's colours and changes nothing else. Fills no defaults.
errs::Status styleTitle(Title& t);

// The built-in font ids in byte order.
std::vector<std::string> FontIDs();

}  // namespace tulvo::engine
