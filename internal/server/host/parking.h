// Parking and waking: the parker closes the engine of an open project no
// one has used for a while, keeping the project open; the next request for
// it opens its engine again.
#pragma once

#include <chrono>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

// TULVO_PARK_AFTER in whole seconds, read at each call; 900 s when absent
// or not a positive whole number.
std::chrono::seconds parkAfter();
// How often the parker looks: half of after, at most every 60 s.
std::chrono::milliseconds parkerEvery(std::chrono::seconds after);
// Parks every open project with no page, no work and no request for after.
void parkUnused(Host& h, std::chrono::seconds after);
// Looks every parkerEvery(parkAfter()) and parks the unused. Never returns.
[[noreturn]] void parker(Host& h);
// Saves the timelines and closes the engine unless the project works or
// has a page open; a failed save keeps it awake.
void park(Proj& p);
// Opens the engine of a parked project again; at once when not parked.
errs::Status wake(Proj& p, Host& h);

}  // namespace tulvo::server
