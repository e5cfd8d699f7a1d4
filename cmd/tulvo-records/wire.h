// The records the backend sends and stores, as one schema.
#pragma once

#include "internal/jsonform/schema.h"

namespace tulvo::wire {

// The timeline, the project and the edit command, with every record they hold.
jsonform::Schema records();

}  // namespace tulvo::wire
