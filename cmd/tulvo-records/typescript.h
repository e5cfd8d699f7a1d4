// A schema as TypeScript interfaces, one per record, for the page.
#pragma once

#include <string>

#include "internal/jsonform/schema.h"

namespace tulvo::wire {

// A key left out when empty is optional; both kinds of number are number;
// a map reads undefined for a key it lacks.
std::string typescript(const jsonform::Schema& schema);

}  // namespace tulvo::wire
