// The set-up routes of the outside agent programs: Claude Code's own, the
// cards of all three, and the default agent.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::setup {

// On every project's table and the project-less view's, for the app alone.
// Claude Code's own routes:
void ClaudeSetupModule(const server::Server& s, server::Mux& mux);
// The cards and the default agent:
void ProgramSetupModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::setup
