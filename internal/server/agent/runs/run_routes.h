// The agent-run routes: the runs list, starting a turn, stopping one and
// answering its cards.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::runs {

void AgentRunsModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::runs
