// The project services the host holds for each project: the work of the
// packages beside it that lives as long as the project's record. Made at
// the top, where every such package can be reached.
#pragma once

#include <memory>

#include "internal/server/host/host.h"
#include "internal/server/projects/prepare_slots.h"

namespace tulvo::server {

// The services of one project: today its render queue and its import
// queue (made with them); the services of packages not here answer as
// having nothing under way.
std::unique_ptr<ProjServices> MakeServices(const Server& s);

// The background preparation's neighbours: the kept hearings, the quiet
// sound and frame reads and the contact sheet's places and layout.
projects::PrepareSlots PrepareSlotsOf();

}  // namespace tulvo::server
