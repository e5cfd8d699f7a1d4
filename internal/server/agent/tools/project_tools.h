// The tools that reach past the agent's proposal into the project: keep
// (or discard) the proposal, bring media in, deliver the cut and change the
// project's settings. Each hands its call to the op runner of its work and
// records a step on the agent's run when that work is done.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/host/opcall.h"

namespace tulvo::tools {

errs::Result<server::OpOut> toolKeep(const server::Server& s, const ToolCall& call);
errs::Result<server::OpOut> toolImport(const server::Server& s, const ToolCall& call);
errs::Result<server::OpOut> toolDeliver(const server::Server& s, const ToolCall& call);
errs::Result<server::OpOut> toolSettings(const server::Server& s, const ToolCall& call);

// The op an import's kind, or a delivery's what, leads to; empty for none.
std::string ImportOp(const nlohmann::json& args);
std::string DeliverOp(const nlohmann::json& args);

// An import refused before its card when nothing here reads its file (an
// interchange timeline of a kind no reader or plug-in takes).
errs::Result<CardArgs> ImportCard(const server::Server& s, const ToolCall& call);

// A delivery as its card shows it: the path it will write, and an
// overwrite outside the project asked about whatever the level. Refuses a
// relative path that climbs out and a format nothing here writes.
errs::Result<CardArgs> DeliverCard(const server::Server& s, const ToolCall& call);

}  // namespace tulvo::tools
