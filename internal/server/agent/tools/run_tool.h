// The run tool: the agent's Python script, run in the foreground on a
// draft of its proposal.
#pragma once

#include "internal/errs/error.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/host/opcall.h"

namespace tulvo::tools {

errs::Result<server::OpOut> toolRun(const server::Server& s, const ToolCall& call);

}  // namespace tulvo::tools
