// The records the backend sends and stores, as one schema, and the page's
// file of their types.
#pragma once

#include <string>

#include "internal/jsonform/schema.h"

namespace tulvo::wire {

// The timeline, the project, the edit command and a timeline's history,
// with every record they hold.
jsonform::Schema records();

// The page's records.gen.ts: the records as TypeScript, then the shell's
// origin, which the gate and the page must agree on.
std::string pageTypes();

}  // namespace tulvo::wire
