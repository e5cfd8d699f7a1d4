// The settings sent with every prompt, as the member editor of its _meta.
#pragma once

#include <nlohmann/json.hpp>

#include "internal/server/agent/runs/records.h"
#include "internal/server/host/host.h"

namespace tulvo::setup {

// {ask_me, plan, mode, turn, style: {user, project}} for the run's turn.
nlohmann::json AgentSettings(const server::Server& s, const runs::Run& run);

}  // namespace tulvo::setup
