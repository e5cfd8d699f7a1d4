/*
 * Runs the project-settings op for an agent's call and records a step only when it succeeds; an
 * error goes back unchanged, with no step.
 */
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"
#include "internal/server/agent/tools/project_tools.h"
#include "internal/server/oprun/project_runners.h"

namespace tulvo::tools {

errs::Result<server::OpOut> toolSettings(const server::Server&, const ToolCall& call) {
  server::OpCall c = OpCallOf(call);
  auto out = oprun::RunProjectSet(c);
  if (out) CallStepAs(call, "settings", "Changed the project's settings", "");
  return out;
}

}  // namespace tulvo::tools
