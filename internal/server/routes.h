// Fills one open project's route table.
#pragma once

#include <string>

#include "internal/server/host.h"
#include "internal/server/mux.h"

namespace tulvo::server {

// Registers every route whose handler exists on mux; the page build at "/"
// only when dist is not empty.
void routes(const Server& s, Mux& mux, const std::string& dist);

}  // namespace tulvo::server
