// The gates that ask the artist before an agent's work reaches beyond its
// proposal: an op from an agent's script (AskForOp), a tool call's op
// (AskForTool) and, in plan mode, the first change before the plan is
// approved (AskToEdit). Each returns none to go on, or the refusal to pass
// back to the agent or script.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/registry/opdef.h"
#include "internal/errs/error.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::projects {

using runs::AskOption;
using runs::Step;

// The tools that plan mode holds back until the plan is approved.
const std::set<std::string, std::less<>>& PlanHeld();

// A live script as the gates see it: the agent run that started it (empty
// for a script no agent run started), its draft and its timeline.
struct LiveScript {
  std::string Run;
  std::string Draft;
  std::string Timeline;
};

// Looks a script token up in the live-script table; none when no live
// script holds it. The scripts service fills it once at start-up, before
// any request is served; while it is empty every token belongs to no live
// script.
using ScriptLookup = std::function<std::optional<LiveScript>(std::string_view token)>;
ScriptLookup& LiveScripts();

// The project's autonomy level: "plan", "edit" or "all"; none when the
// project is not open.
std::optional<std::string> ProjectLevel(const server::Server& s);

// Why an op cannot run here: a service-run op that the runner table holds
// nothing for; asking the artist for it first would ask for nothing.
std::optional<errs::Error> NotRunHere(const registry::OpDef& op);

// Shows the op's ask card on the run with the options and waits for the
// artist: the chosen option's id, "timeout" or empty (see
// runs::Agents::ParkStep).
std::string askArtist(const server::Server& s, std::string_view run, const registry::OpDef& op,
                      std::string_view raw, std::vector<AskOption> options);

// Whether plan mode holds the tool back for the run.
bool PlanWaits(const server::Server& s, std::string_view run, std::string_view tool);

// In plan mode, asks the artist to approve the run's plan before a held
// tool changes anything; an approval lets every later held call through.
errs::Status AskToEdit(const server::Server& s, std::string_view run, std::string_view tool);
// How a tool call's card asks: the arguments it shows (empty: the raw
// ones), and whether it asks whatever the rules and the level say.
struct ToolAsk {
  std::string_view Shown;
  bool Always = false;
};

// Asks before a tool call's op runs, unless an allow rule, a draft op or
// the level "all" lets it through; an op that cannot run here is refused
// before any of that.
errs::Status AskForTool(const server::Server& s, std::string_view run, std::string_view tool,
                        const registry::OpDef& op, std::string_view raw, ToolAsk how = {});
// Asks before an op that an agent's script requested runs; scripts no
// agent run started are refused. The caller has answered an op that cannot
// run here (NotRunHere) already.
errs::Status AskForOp(const server::Server& s, const registry::OpDef& op, std::string_view raw,
                      const server::ToolCtx& ctx);

}  // namespace tulvo::projects
