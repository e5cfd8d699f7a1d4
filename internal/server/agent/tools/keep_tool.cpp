/*
 * Keeps or discards the run's proposal, or the variant the call names, and after a successful keep
 * discards the run's other variants along with their generated media.
 */
#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"
#include "internal/server/agent/tools/project_tools.h"
#include "internal/server/oprun/project_runners.h"

namespace tulvo::tools {

errs::Result<server::OpOut> toolKeep(const server::Server& s, const ToolCall& call) {
  server::OpCall c = OpCallOf(call);
  runs::Agents& area = runs::AgentsOf(s);
  if (const std::string variant = c.Str("variant"); !variant.empty()) {
    const std::string proposal = area.Variant(call.Ctx.Run, variant);
    if (proposal.empty())
      return errs::Hinted(errs::Error(errs::Kind::notFound, "no variant " + variant),
                          "inspect what=proposals lists yours");
    // The variant's proposal replaces one the call may have passed itself.
    c.Args["proposal"] = proposal;
  }
  if (c.Str("action") == "discard") {
    auto out = oprun::RunDiscard(c);
    if (out) CallStepAs(call, "keep", "Discarded the proposal", "");
    return out;
  }
  auto out = oprun::RunKeep(c);
  // A failed keep returns before DropVariants, so the other variants stay available.
  if (!out) return out;
  const std::string kept = out->Result.value("kept", "");
  auto e = s.Engine();
  for (const std::string& other : area.DropVariants(call.Ctx.Run, kept)) {
    // One that can't be discarded stays as it was, with its media.
    if (!e || !e->Discard(other, "agent")) continue;
    // Reached only after the discard went through, so a proposal that is still open keeps its
    // media.
    if (const auto& drop = s.host->Near.DropGenerated) drop(s, other);
  }
  CallStepAs(call, "keep", "Kept the proposal", "");
  return out;
}

}  // namespace tulvo::tools
