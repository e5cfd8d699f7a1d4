/*
 * Turns a tool call into the op call that the shared runners take, settling its timeline and
 * proposal on the way; ViewOf goes through the same path.
 */
#include "internal/server/agent/tools/call_view.h"

#include "internal/server/agent/tools/call_context.h"

namespace tulvo::tools {

std::string TimelineOf(const ToolCall& call) {
  // A timeline that is empty or not a string counts as not given.
  if (auto it = call.A.find("timeline"); it != call.A.end() && it->is_string()) {
    std::string named = it->get<std::string>();
    if (!named.empty()) return named;
  }
  return call.Tl.empty() ? call.Ctx.Timeline : call.Tl;
}

server::OpCall OpCallOf(const ToolCall& call) {
  server::OpCall op{.Srv = call.S, .Ctx = call.Ctx, .Tl = TimelineOf(call), .Raw = call.Raw};
  op.Ctx.Draft = Proposal(call.S, call.Ctx);
  if (call.A.is_object())
    for (const auto& [key, value] : call.A.items()) op.Args.emplace(key, value);
  return op;
}

errs::Result<server::TimelineView> ViewOf(const ToolCall& call) { return OpCallOf(call).View(); }

}  // namespace tulvo::tools
