// What the artist changed on the run's timeline, or on top of the agent's
// proposal, since the agent's previous tool call: told at each MCP call so
// the agent builds on those edits rather than undoing them.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/server/host/host.h"

namespace tulvo::tools {

// {note, steps, revision} when the artist edited since the run's last
// report (its start, at the first); none otherwise, and for no run, no
// timeline or no engine. Notes the report for the run.
std::optional<nlohmann::json> ArtistEdits(const server::Server& s, const std::string& run);

}  // namespace tulvo::tools
