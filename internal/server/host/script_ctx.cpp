/*
 * Keeps what each running script has made and which tokens are live. A script's context is entered
 * in the table under its token, looked up by that token while it runs, and removed at its end.
 * Each context and the table have their own mutex.
 */
#include "internal/server/host/script_ctx.h"

namespace tulvo::server {

void ScriptCtx::Remember(const std::string& id, const std::string& file) {
  std::lock_guard lock(mu_);
  made_.push_back({id, file});
}

void ScriptCtx::EachMade(
    const std::function<void(const std::string& id, const std::string& file)>& f) const {
  std::lock_guard lock(mu_);
  for (const MadeMedia& m : made_) f(m.id, m.file);
}

std::vector<std::string> ScriptCtx::MadeIDs() const {
  std::vector<std::string> ids;
  // Runs under mu_, which is not recursive, so the lambda touches only the local vector.
  EachMade([&](const std::string& id, const std::string&) { ids.push_back(id); });
  return ids;
}

std::vector<MadeMedia> ScriptCtx::Made() const {
  std::lock_guard lock(mu_);
  return made_;
}

void ScriptCtx::TakeMade(const ScriptCtx& other) {
  // The copy is finished before mu_ is taken, so two contexts taking from each other can't
  // deadlock.
  std::vector<MadeMedia> taken = other.Made();
  std::lock_guard lock(mu_);
  made_.insert(made_.end(), taken.begin(), taken.end());
}

void scriptTable::Enter(const std::string& token, std::shared_ptr<ScriptCtx> ctx) {
  std::lock_guard lock(mu_);
  // A token entered again replaces its context. ctx must not be null, as Of dereferences each
  // entry.
  live_[token] = std::move(ctx);
}

void scriptTable::Remove(const std::string& token) {
  std::lock_guard lock(mu_);
  live_.erase(token);
}

std::shared_ptr<ScriptCtx> scriptTable::Find(std::string_view token) const {
  std::lock_guard lock(mu_);
  auto it = live_.find(token);
  // The shared pointer keeps the context alive for the caller even if Remove runs meanwhile.
  return it == live_.end() ? nullptr : it->second;
}

int scriptTable::Of(const Proj* p) const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& [token, ctx] : live_)
    if (ctx->Proj.proj == p) ++n;
  return n;
}

scriptTable& Scripts() {
  static scriptTable table;
  return table;
}

}  // namespace tulvo::server
