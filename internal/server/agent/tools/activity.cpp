/*
 * Turns a timeline's history after a given revision into a JSON record, leaving out the agent's
 * own steps and adding one proposal's state when the engine knows it. The revision returned is the
 * one the history was read at, so a caller can hand it back as the next since. SeenRevs keeps such
 * revisions by key for the whole process, behind one mutex.
 */
#include "internal/server/agent/tools/activity.h"

#include "internal/engine/session/engine.h"
#include "internal/server/agent/tools/record_json.h"

namespace tulvo::tools {

namespace {

// A first look shows only the newest steps.
constexpr size_t kFirstLook = 20;
// Steps with more commands than this are named by their label alone.
constexpr size_t kListedOps = 20;

}  // namespace

errs::Result<ActivityRead> Activity(const server::Server& s, const std::string& timeline,
                                    int64_t since, const std::string& proposal) {
  auto e = s.Engine();
  if (!e) return errs::Error("no project is open");
  auto history = e->History(timeline, since);
  if (!history) return history.error();

  nlohmann::json steps = nlohmann::json::array();
  for (const engine::StepInfo& step : history->steps) {
    if (step.by == "agent") continue;
    nlohmann::json entry = {
        {"revision", step.rev}, {"label", step.label}, {"by", step.by}, {"time", step.time}};
    if (!step.ops.empty() && step.ops.size() <= kListedOps) entry["ops"] = asJSON(step.ops);
    steps.push_back(std::move(entry));
  }
  // The agent's steps are already gone here, so they take no places: of 31 steps left, the first
  // 11 are cut and 20 stay.
  if (since == 0 && steps.size() > kFirstLook) steps.erase(steps.begin(), steps.end() - kFirstLook);

  nlohmann::json record = {
      {"since_revision", since}, {"revision", history->revision}, {"steps", std::move(steps)}};
  if (!proposal.empty())
    if (auto p = e->Proposal(proposal))
      record["proposal"] = {
          {"id", p->id}, {"status", p->status}, {"error", p->error}, {"hint", p->hint}};
  return ActivityRead{std::move(record), history->revision};
}

int64_t SeenRevs::Get(const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = seen_.find(key);
  // A key never stored reads as 0, which Activity takes as a first look.
  return it == seen_.end() ? 0 : it->second;
}

void SeenRevs::Put(const std::string& key, int64_t revision) {
  std::lock_guard lock(mu_);
  seen_[key] = revision;
}

SeenRevs& SeenRev() {
  static SeenRevs seen;
  return seen;
}

}  // namespace tulvo::tools
