// The edit tool: a batch of registry ops landed all or nothing in the
// agent run's proposal, never on the live timeline; the same call names the
// proposal, writes down its brief and works in named variants.
#pragma once

#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/host/opcall.h"

namespace tulvo::tools {

// The handler: brief only, rename only, or a batch.
errs::Result<server::OpOut> toolEdit(const server::Server& s, const ToolCall& call);

// The ops' reasons, trimmed, each once in the form first met; reasons that
// differ only in case or trailing full stops are one.
std::vector<std::string> saidOnce(const std::vector<server::EditOp>& ops);

}  // namespace tulvo::tools
