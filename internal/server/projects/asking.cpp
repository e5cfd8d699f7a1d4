/*
 * Decides whether an agent's op may go on, and where no rule settles it, parks an ask card on the
 * agent's run and blocks until an answer or a timeout. Script ops and tool calls show their card
 * through askArtist, while plan approval parks its own. Passing takes an explicit allowing answer,
 * so a timeout or an empty answer refuses. What outlasts a call is kept in the runs area, as
 * approvals and allow rules, and in the LiveScripts table.
 */
#include "internal/server/projects/asking.h"

#include <utility>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"

namespace tulvo::projects {

namespace {

const char* const kToolHint = "Do it another way, or say in your answer what you need and why";
const char* const kPlanHint =
    "The artist asked to see your plan first: say in a few lines what you will change and why, "
    "then try "
    "again, or ask what they want instead";

// No lasting choice is offered, because AskForOp lets only "allow_once" through and records no
// rule.
std::vector<AskOption> opOptions() {
  return {{"allow_once", "Allow", "allow_once"}, {"reject_once", "Don't", "reject_once"}};
}

std::vector<AskOption> toolOptions() {
  return {{"allow_once", "Allow once", "allow_once"},
          {"allow_always", "Always allow", "allow_always"},
          {"reject_once", "Deny", "reject_once"}};
}

std::vector<AskOption> editOptions() {
  return {{"allow_once", "Go ahead", "allow_once"}, {"reject_once", "Don't allow", "reject_once"}};
}

// A project that is not open has no level, and none never equals "all", so the gates ask there.
bool levelAll(const server::Server& s) { return ProjectLevel(s) == "all"; }

}  // namespace

const std::set<std::string, std::less<>>& PlanHeld() {
  // The transparent std::less<> lets PlanWaits look a string_view up without building a string.
  static const std::set<std::string, std::less<>> held = {"edit", "run", "keep"};
  return held;
}

ScriptLookup& LiveScripts() {
  // Built on first use and handed out by reference, so that whoever fills it and the gates share
  // one table.
  static ScriptLookup lookup;
  return lookup;
}

std::optional<std::string> ProjectLevel(const server::Server& s) {
  auto e = s.Engine();
  if (!e) return std::nullopt;
  auto p = e->Project();
  if (!p) return std::nullopt;
  return engine::Level(*p);
}

std::optional<errs::Error> NotRunHere(const registry::OpDef& op) {
  // An op without Call needs no runner, so a missing one says nothing about it.
  if (!op.Call || server::RunnerOf(op.Name)) return std::nullopt;
  return errs::Error(fmt::format("{} has nothing to run it here", op.Name));
}

std::string askArtist(const server::Server& s, std::string_view run, const registry::OpDef& op,
                      std::string_view raw, std::vector<AskOption> options) {
  Step card{.kind = "ask",
            .text = runs::WithInput(op.Name + ": " + op.Summary, raw),
            .options = std::move(options)};
  return runs::AgentsOf(s).ParkStep(std::string(run), std::move(card));
}

bool PlanWaits(const server::Server& s, std::string_view run, std::string_view tool) {
  // Without a run there is no plan to wait for, and a tool outside PlanHeld is let through before
  // the runs area is touched.
  if (run.empty() || !PlanHeld().contains(tool)) return false;
  runs::Agents& area = runs::AgentsOf(s);
  return area.Plan(run) && !area.Approved(std::string(run));
}

errs::Status AskToEdit(const server::Server& s, std::string_view run, std::string_view tool) {
  if (!PlanWaits(s, run, tool)) return {};
  // The card names the edit tool whichever held tool asked: the artist
  // approves the plan, not one tool.
  Step card{.kind = "ask",
            .tool = "edit",
            .text = "Ready to change the timeline",
            .options = editOptions()};
  runs::Agents& area = runs::AgentsOf(s);
  const std::string id(run);
  if (area.ParkStep(id, std::move(card)) == "allow_once") {
    // This is what makes PlanWaits false from here on; without it each held call would show the
    // card again.
    area.Approve(id);
    return {};
  }
  return errs::Hinted(errs::Error(fmt::format("the artist did not allow {} yet", tool)), kPlanHint);
}

errs::Status AskForTool(const server::Server& s, std::string_view run, std::string_view tool,
                        const registry::OpDef& op, std::string_view raw, ToolAsk how) {
  // Stands before the rules, so an allowance cannot pass an op that would then find no runner.
  if (auto absent = NotRunHere(op)) return *absent;
  runs::Agents& area = runs::AgentsOf(s);
  const std::string id(run);
  // With Always set, neither an allow rule, a draft op nor the level "all" skips the card.
  if (!how.Always) {
    if (area.Allowed(id, tool, raw)) return {};
    if (op.Permission == "draft") return {};
    if (levelAll(s)) return {};
  }
  // A card needs a run to be parked on. The check comes after the rules, so a draft op or the
  // level "all" still passes without a run, unless Always is set.
  if (run.empty())
    return errs::Error(fmt::format(
        "{} reaches beyond the proposal: only the agent's own turn can ask for it", tool));
  // Shown changes only what the artist reads; the allow rules above were matched against the raw
  // input.
  const std::string answer =
      askArtist(s, run, op, how.Shown.empty() ? raw : how.Shown, toolOptions());
  if (answer == "allow_once") return {};
  if (answer == "allow_always") {
    // The empty input makes the rule cover the tool whatever its arguments.
    area.Allow(id, tool, "", "allow_always");
    return {};
  }
  return errs::Hinted(errs::Error(fmt::format("the artist did not allow {}", tool)), kToolHint);
}

errs::Status AskForOp(const server::Server& s, const registry::OpDef& op, std::string_view raw,
                      const server::ToolCtx& ctx) {
  const ScriptLookup& lookup = LiveScripts();
  std::optional<LiveScript> script;
  // Calling an empty std::function throws, so an unfilled table is tested first and counts as
  // holding no script.
  if (lookup && !ctx.Token.empty()) script = lookup(ctx.Token);
  if (!script || script->Run.empty())
    return errs::Error(fmt::format(
        "{} reaches beyond the proposal: only the agent's own scripts can ask for it", op.Name));
  // Comes after the script check, so even the level "all" does not open the way for a script that
  // no run started.
  if (levelAll(s)) return {};
  if (askArtist(s, script->Run, op, raw, opOptions()) == "allow_once") return {};
  return errs::Error(fmt::format("the artist did not allow {}", op.Name));
}

}  // namespace tulvo::projects
