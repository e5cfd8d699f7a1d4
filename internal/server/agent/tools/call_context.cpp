#include "internal/server/agent/tools/call_context.h"

#include "internal/server/agent/runs/agents.h"

namespace tulvo::tools {

std::string Proposal(const server::Server& s, const server::ToolCtx& ctx) {
  if (!ctx.Draft.empty()) return ctx.Draft;
  if (ctx.Run.empty()) return "";
  return runs::AgentsOf(s).ProposalOf(ctx.Run);
}

void Report(const server::ToolCtx& ctx, double done, double total, const std::string& message) {
  if (ctx.Progress) ctx.Progress(done, total, message);
}

void CallStepAs(const ToolCall& call, const std::string& tool, const std::string& text,
                const std::string& image) {
  // A script's calls show in its own output, not as the run's steps.
  if (call.Ctx.Run.empty() || !call.Ctx.Token.empty()) return;
  runs::AgentsOf(call.S).AddStep(call.Ctx.Run, tool, text, image);
}

}  // namespace tulvo::tools
