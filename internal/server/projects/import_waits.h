// Waiting for started imports, for the parts beside the op runner that
// bring files in and report them as an op would.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"
#include "internal/server/projects/import.h"

namespace tulvo::projects {

// Waits up to the time for the imports to end; the answer says what came
// in and what did not.
using ImportWait = std::function<errs::Result<server::OpOut>(
    server::OpCall&, const std::vector<Import>&, std::chrono::seconds)>;

// The op runner's wait; filled once at start-up, before any request is
// served, and read-only after.
ImportWait& WaitImportsSlot();

}  // namespace tulvo::projects
