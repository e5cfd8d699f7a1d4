// Running an op by name for any caller: the page's and scripts' HTTP route,
// agents' tools, and the op catalogue routes.
#pragma once

#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"
#include "internal/server/http/request.h"

namespace tulvo::oprun {

// Runs one op: finds it, moves to another open project when the arguments
// name one, takes the control keys out, validates, and hands it to its
// service runner (once the artist allows a file an agent names outside the
// project) or lands it as a one-op edit. Never answers HTTP.
errs::Result<server::OpOut> runOp(const server::Server& s, std::string_view name,
                                  std::string_view raw, bool dryRun, server::ToolCtx ctx);

// POST /api/ops/{name}: always the op envelope, but 403 for what a script
// may not do.
void CallOpHTTP(const server::Server& s, server::Response& res, server::Request& req);

// GET /api/ops: {domains, ops, plugins}; each op says whether it runs here.
void ListOps(const server::Server& s, server::Response& res, server::Request& req);
// GET /api/ops/schema: the JSON Schema of the edit tool's ops.
void OpsSchema(const server::Server& s, server::Response& res, server::Request& req);

// The tool an agent uses instead of a script for the op; empty when none.
std::string_view ToolInsteadOf(std::string_view op);

}  // namespace tulvo::oprun
