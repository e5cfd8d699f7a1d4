/*
 * Holds the shared state of a project's agent runs: it builds and ends the area, loads and looks
 * up runs, and counts background tasks. Runs sit in the thread store, whose mutex also guards the
 * area's maps. Lookups for outside callers lock it and return copies, while Find, newest and
 * TurnOf reach into the shared data and leave the locking to their caller. Tasks are counted under
 * a mutex of their own, which WaitTurns waits with.
 */
#include "internal/server/agent/runs/agents.h"

#include <array>
#include <filesystem>
#include <set>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/tool_waits.h"

namespace tulvo::runs {

namespace fs = std::filesystem;

namespace {

// The callbacks keep the bare host pointer, so the host must outlive the connections that use
// them. A host without Rt is never reported as not ready.
acp::Place placeOf(const server::Server& s) {
  server::Host* h = s.host;
  acp::Place p;
  p.project = s.proj ? s.proj->Id : "";
  p.url = s.SelfURL();
  p.client = h->Client;
  p.derived = [h](std::string_view use, std::string_view of) {
    return server::derived(*h, use, of);
  };
  p.nodeNotReady = [h] { return h->Rt && !h->Rt->Ready("node"); };
  return p;
}

}  // namespace

// Order matters: Mu refers to the mutex inside store, conns shares it, and d may be moved into
// Waits only after store and conns have read from it. The class's declaration order decides this,
// not the list below.
Agents::Agents(server::Server s, std::optional<AgentSpec> builtin, Durations d)
    : S(s),
      Builtin(std::move(builtin)),
      store(d.saverPause),
      Mu(store.Mu),
      conns(store.Mu, placeOf(s), d.limits, this),
      Waits(std::move(d)) {
  conns.setDir([this] { return Dir(); });
  Spec = [](const server::Host& h, std::string_view id) { return runs::Spec(h, id); };
}

// Clearing alive under the exclusive lock first waits for holders of life_->mu. Tasks run on
// detached threads that use this object, so they are stopped and waited for before any member
// goes, and the connections quit only after the last task.
Agents::~Agents() {
  {
    std::unique_lock lock(life_->mu);
    life_->alive = false;
  }
  StopAll();
  cancelPending();
  WaitTurns();
  conns.Quit();
}

void Agents::Reset() {
  {
    std::lock_guard lock(Mu);
    store.Runs.clear();
    store.N = 0;
    store.Folder.clear();
    if (auto e = S.Engine()) store.Folder = (fs::path(e->Dir()) / "agent").string();
  }
  store.Load([this] {
    sent_.clear();
    firstWritten_.clear();
    turns_.clear();
  });
  // A proposal a run names whose file is gone is told of at open, beside
  // the folder's other damage; asked off the runs' lock.
  auto e = S.Engine();
  if (!e) return;
  std::vector<std::array<std::string, 3>> asks;  // proposal, timeline, run
  {
    std::lock_guard lock(Mu);
    // A proposal named twice is asked about once, for the run that comes first: if r1 and r2 both
    // name p7, only r1 is mentioned.
    std::set<std::string> seen;
    for (const Run& r : store.Runs) {
      std::vector<std::string> ids{r.proposal};
      for (const auto& [variant, id] : r.variants) ids.push_back(id);
      for (const std::string& id : ids)
        if (!id.empty() && seen.insert(id).second) asks.push_back({id, r.timeline, r.id});
    }
  }
  for (const auto& [id, timeline, run] : asks)
    e->ProposalNamed(id, timeline, "the agent run " + run);
}

std::string Agents::Dir() {
  std::lock_guard lock(Mu);
  if (!store.Folder.empty()) return store.Folder;
  return (fs::path(S.host->App) / "no-project").string();
}

Run* Agents::Find(std::string_view id) {
  for (Run& r : store.Runs)
    if (r.id == id) return &r;
  return nullptr;
}

turn& Agents::TurnOf(const std::string& id) {
  std::shared_ptr<turn>& t = turns_[id];
  if (!t) t = std::make_shared<turn>();
  return *t;
}

Run* Agents::newest(std::string_view thread) {
  for (auto it = store.Runs.rbegin(); it != store.Runs.rend(); ++it)
    if (it->thread == thread) return &*it;
  return nullptr;
}

std::optional<Run> Agents::Get(std::string_view thread) {
  std::lock_guard lock(Mu);
  if (Run* r = newest(thread)) return *r;
  return std::nullopt;
}

std::optional<Run> Agents::Head(std::string_view thread) {
  std::lock_guard lock(Mu);
  if (Run* r = newest(thread)) return HeadOf(*r);
  return std::nullopt;
}

bool Agents::Active(std::string_view run) {
  std::lock_guard lock(Mu);
  Run* r = Find(run);
  return r && runs::Active(r->status);
}

std::vector<Run> Agents::List() {
  std::lock_guard lock(Mu);
  return store.Runs;
}

std::string Agents::ProposalOf(std::string_view run) {
  std::lock_guard lock(Mu);
  Run* r = Find(run);
  return r ? r->proposal : "";
}

std::string Agents::ThreadOf(std::string_view run) {
  if (run.empty()) return "";
  std::lock_guard lock(Mu);
  const Run* r = Find(run);
  if (!r) return std::string(run);
  return r->thread.empty() ? r->id : r->thread;
}

void Agents::SetProposal(std::string_view run, const std::string& proposal) {
  std::string id;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(run);
    if (!r) return;
    r->proposal = proposal;
    id = r->id;
  }
  // Called outside the block above, because Emit takes Mu itself and the mutex is not recursive.
  Emit(id);
}

std::string Agents::Variant(std::string_view run, std::string_view name) {
  std::lock_guard lock(Mu);
  Run* r = Find(run);
  if (!r) return "";
  auto it = r->variants.find(std::string(name));
  return it == r->variants.end() ? "" : it->second;
}

std::string Agents::VariantOf(std::string_view run, std::string_view proposal) {
  std::lock_guard lock(Mu);
  Run* r = Find(run);
  return r ? r->VariantOf(proposal) : "";
}

std::optional<std::map<std::string, std::string>> Agents::Variants(std::string_view run) {
  std::lock_guard lock(Mu);
  Run* r = Find(run);
  if (!r || r->variants.empty()) return std::nullopt;
  return r->variants;
}

// With variants x→p1 and y→p2 and p1 kept, y is erased and p2 returned. An unknown run gives an
// empty list. The caller gets the dropped ids, but no run event is sent here.
std::vector<std::string> Agents::DropVariants(std::string_view run, std::string_view kept) {
  std::lock_guard lock(Mu);
  Run* r = Find(run);
  std::vector<std::string> gone;
  if (!r) return gone;
  for (auto it = r->variants.begin(); it != r->variants.end();)
    if (it->second != kept) {
      gone.push_back(it->second);
      it = r->variants.erase(it);
    } else {
      ++it;
    }
  return gone;
}

bool Agents::KnowsThread(std::string_view thread) {
  std::lock_guard lock(Mu);
  for (const Run& r : store.Runs)
    if (r.thread == thread || (r.thread.empty() && r.id == thread)) return true;
  return false;
}

int64_t Agents::Turns() {
  std::lock_guard lock(Mu);
  int64_t n = 0;
  for (const Run& r : store.Runs) n += runs::Active(r.status) ? 1 : 0;
  return n;
}

void Agents::startTask(std::function<void()> task) {
  {
    // Counted before the thread starts, so a WaitTurns called right after cannot see zero and
    // return too soon.
    std::lock_guard lock(tasksMu_);
    ++tasks_;
  }
  std::thread([this, task = std::move(task)] {
    task();
    endTask();
  }).detach();
}

void Agents::endTask() {
  std::lock_guard lock(tasksMu_);
  // Notifies with the lock held: a waiter, such as the destructor, cannot go on and destroy the
  // condition variable while it is in use.
  if (--tasks_ == 0) tasksCv_.notify_all();
}

void Agents::WaitTurns() {
  std::unique_lock lock(tasksMu_);
  tasksCv_.wait(lock, [this] { return tasks_ == 0; });
}

std::unique_ptr<Agents> NewAgents(const server::Server& s, std::optional<AgentSpec> builtin,
                                  Durations d) {
  return std::make_unique<Agents>(s, std::move(builtin), std::move(d));
}

namespace {

struct agentsArea {
  std::unique_ptr<Agents> agents;
};

}  // namespace

// Needs s.proj set. The area is built on the project's own view, not on the caller's s.
Agents& AgentsOf(const server::Server& s) {
  return *s.proj->AgentsSlot
              .Get<agentsArea>(
                  [&s] { return new agentsArea{NewAgents(s.proj->View, BuiltinOf(*s.host))}; })
              .agents;
}

}  // namespace tulvo::runs
