// The rules that spare the artist a second ask: one-time allowances of a
// run, always-allow rules of a thread, and a run's approved plan.
#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/thread_names.h"

namespace tulvo::runs {

namespace {

// The input as a JSON value; none when it is empty or not JSON.
std::optional<nlohmann::json> decoded(std::string_view raw) {
  if (raw.empty()) return std::nullopt;
  auto j = jsonform::parse(raw);
  if (!j) return std::nullopt;
  return std::move(*j);
}

}  // namespace

void Agents::Allow(const std::string& id, std::string_view tool, std::string_view raw,
                   std::string_view kind) {
  std::lock_guard lock(Mu);
  Run* r = Find(id);
  if (!r) return;
  if (kind == "allow_always")
    always_[ThreadKey(*r)].emplace(tool);
  else if (kind == "allow_once")
    allowed_[id].push_back({std::string(tool), decoded(raw)});
}

bool Agents::Allowed(const std::string& id, std::string_view tool, std::string_view raw) {
  std::lock_guard lock(Mu);
  Run* r = Find(id);
  if (!r) return false;
  if (auto rules = always_.find(ThreadKey(*r));
      rules != always_.end() && rules->second.contains(tool))
    return true;
  auto once = allowed_.find(id);
  if (once == allowed_.end()) return false;
  auto& list = once->second;
  auto first =
      std::find_if(list.begin(), list.end(), [&](const allowance& a) { return a.tool == tool; });
  if (first == list.end()) return false;
  const std::optional<nlohmann::json> wanted = std::move(first->input);
  list.erase(first);
  if (!wanted) return true;
  auto input = decoded(raw);
  return input && *input == *wanted;
}

void Agents::Approve(const std::string& id) {
  std::lock_guard lock(Mu);
  if (Find(id)) approved_.insert(id);
}

bool Agents::Approved(const std::string& id) {
  std::lock_guard lock(Mu);
  return approved_.contains(id);
}

bool Agents::Plan(std::string_view id) {
  std::lock_guard lock(Mu);
  Run* r = Find(id);
  return r && r->plan;
}

}  // namespace tulvo::runs
