// What every tool handler and the dispatcher use while a call runs: the
// proposal the call works in, where a long op reports progress, and the
// step a handler records on the agent's run.
#pragma once

#include <string>

#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/host/opcall.h"

namespace tulvo::tools {

// The script's draft when there is one, else the run's proposal, else empty.
std::string Proposal(const server::Server& s, const server::ToolCtx& ctx);

// Passes the progress on when the context has somewhere to send it.
void Report(const server::ToolCtx& ctx, double done, double total, const std::string& message);

// A "done" step on the call's run; nothing for a script's call or a call
// without a run.
void CallStepAs(const ToolCall& call, const std::string& tool, const std::string& text,
                const std::string& image);

}  // namespace tulvo::tools
