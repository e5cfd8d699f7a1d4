// The run tool: the agent's Python script, run on a draft of its proposal,
// waited for up to the foreground time and then sent to the background.
#pragma once

#include "internal/errs/error.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/host/opcall.h"

namespace tulvo::tools {

errs::Result<server::OpOut> toolRun(const server::Server& s, const ToolCall& call);

}  // namespace tulvo::tools
