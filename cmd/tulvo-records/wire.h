// The records the backend sends and stores, as one schema.
#pragma once

#include "internal/jsonform/schema.h"

namespace tulvo::wire {

// The timeline, the project, the edit command and a timeline's history,
// with every record they hold.
jsonform::Schema records();

}  // namespace tulvo::wire
