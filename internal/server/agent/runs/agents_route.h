// The agents routes: listing the agents and adding a custom agent to the
// agents file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/server/agent/runs/records.h"
#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::runs {

// GET /api/agents, for the app alone.
void AgentsModule(const server::Server& s, server::Mux& mux);
// POST /api/agents, for the app alone; after the set-up rows in the table.
void AddAgentModule(const server::Server& s, server::Mux& mux);

// The id a custom agent of the name gets: the name in lower case with each
// run of other characters than a-z and 0-9 made one "-"; "agent-" and the
// Unix time now (seconds) modulo 100000 when that is no good id or a
// reserved one.
std::string NewAgentID(std::string_view name, int64_t now);
// The id itself when no agent has it, else the first of id-2, id-3, … that
// none has.
std::string FreeAgentID(const std::string& id, const std::vector<AgentSpec>& agents);

}  // namespace tulvo::runs
