// The live-script table as the other packages read it: the gates' lookup
// and the project a script's request goes to.
#pragma once

#include "internal/server/host/host.h"

namespace tulvo::scripts {

// Fills the projects' live-script lookup and the host's ScriptProject from
// the table of running scripts; once at start-up, before requests come.
void StartUp(server::Host& h);

}  // namespace tulvo::scripts
