#include "internal/server/agent/tools/variants.h"

#include <optional>

#include "internal/engine/model/vocab.h"
#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"

namespace tulvo::tools {

namespace {

bool active(engine::Engine& e, const std::string& id) {
  if (id.empty()) return false;
  auto p = e.Proposal(id);
  return p && engine::IsLive(p->status);
}

// What useVariant reads of the run under the area's lock.
struct seen {
  std::string want;  // the variant's proposal; empty when it has none
  std::string from;  // the proposal of the variant to copy
  runs::Run agent;   // only whose agent it is
};

// The agent's display name, read outside the area's lock: a custom agent's
// comes from the agents file.
std::string agentName(const server::Server& s, const runs::Run& agent) {
  return runs::NameOf(*s.host, &agent);
}

}  // namespace

errs::Status useVariant(const server::Server& s, const ToolCall& call, const std::string& name,
                        const std::string& from) {
  const std::string& run = call.Ctx.Run;
  if (run.empty() || name.empty()) return {};
  auto e = s.Engine();
  if (!e) return errs::Error("no project is open");
  auto& area = runs::AgentsOf(s);

  // The lock is held only to read and record: the engine's calls, which
  // take the engine's lock, run outside it.
  std::optional<seen> read;
  {
    std::lock_guard lock(area.Mu);
    runs::Run* r = area.Find(run);
    if (!r) return {};
    if (!r->proposal.empty() && r->variants.empty()) r->variants["a"] = r->proposal;
    if (!from.empty() && !r->variants.contains(from))
      return errs::Hinted(errs::Error("no variant " + from), "inspect what=proposals lists yours");
    read = seen{r->variants.contains(name) ? r->variants[name] : "",
                from.empty() ? "" : r->variants[from], runs::Run{.agent = r->agent}};
  }

  std::string made;
  if (!active(*e, read->want)) {
    const std::string label = "Variant " + name;
    const std::string agent = agentName(s, read->agent);
    auto p = from.empty() ? e->Begin(TimelineOf(call), label, "agent", run, {}, false, agent)
                          : e->Fork(read->from, label, "agent", run, false, agent);
    if (!p) return p.error();
    made = p->id;
  }

  bool raced = false;
  {
    std::lock_guard lock(area.Mu);
    runs::Run* r = area.Find(run);
    if (!r) return {};
    std::string& entry = r->variants[name];
    // Another call made this variant meanwhile: its proposal stands.
    if (!made.empty() && entry == read->want) entry = made;
    raced = !made.empty() && entry != made;
    r->proposal = entry;
  }
  if (raced) (void)e->Discard(made, "agent");
  area.Emit(run);
  return {};
}

errs::Status openForBrief(const server::Server& s, const ToolCall& call, const std::string& name) {
  const std::string& run = call.Ctx.Run;
  if (run.empty()) return {};
  auto e = s.Engine();
  if (!e) return errs::Error("no project is open");
  const std::string timeline = TimelineOf(call);
  if (auto p = e->Proposal(Proposal(s, call.Ctx));
      p && p->timeline == timeline && engine::IsLive(p->status))
    return {};
  runs::Run who;
  auto& area = runs::AgentsOf(s);
  {
    std::lock_guard lock(area.Mu);
    if (const runs::Run* r = area.Find(run)) who.agent = r->agent;
  }
  auto p = e->Begin(timeline, name, "agent", run, {}, false, agentName(s, who));
  if (!p) return p.error();
  area.SetProposal(run, p->id);
  return {};
}

}  // namespace tulvo::tools
