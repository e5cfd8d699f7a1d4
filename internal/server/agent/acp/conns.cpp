/*
 * Starts, files, retires and ends agent connections under two levels of locking. A start lock per
 * agent makes a second caller for the same agent wait and then find the first one's live
 * connection, while Mu guards the maps and is let go before a program is started, killed or waited
 * for. These methods take the start lock first and Mu inside it.
 */
#include "internal/server/agent/acp/conns.h"

#include <algorithm>

namespace tulvo::acp {

AgentConns::AgentConns(std::mutex& mu, Place place, Limits limits, Asker* asker)
    : Mu(mu), place_(std::move(place)), limits_(limits), asker_(asker) {}

std::shared_ptr<std::mutex> AgentConns::startLock(const std::string& id) {
  std::lock_guard lock(Mu);
  auto& l = starting[id];
  if (!l) l = std::make_shared<std::mutex>();
  return l;
}

errs::Result<std::shared_ptr<AcpConn>> AgentConns::Conn(const runs::AgentSpec& spec) {
  std::shared_ptr<std::mutex> start = startLock(spec.id);
  std::lock_guard starting(*start);
  int64_t q = 0;
  {
    std::lock_guard lock(Mu);
    auto it = Conns.find(spec.id);
    if (it != Conns.end() && !it->second->Dead()) return it->second;
    // Quit raises this counter, so a different value after the start means a Quit came in between:
    // read as 0 here and found as 1 later, the new program is killed instead of filed.
    q = quits;
  }
  Place place = place_;
  if (dir_) place.dir = dir_();
  auto made = AcpConn::Start(spec, place, limits_, asker_);
  if (!made) return made.error();
  {
    std::lock_guard lock(Mu);
    if (quits == q) {
      Conns[spec.id] = *made;
      return *made;
    }
  }
  (*made)->Kill();
  (*made)->WaitDead();
  return errs::Error(errs::Kind::cancelled, "the agent was stopped");
}

std::shared_ptr<AcpConn> AgentConns::Filed(const std::string& id) {
  std::lock_guard lock(Mu);
  auto it = Conns.find(id);
  return it == Conns.end() ? nullptr : it->second;
}

void AgentConns::Retire(const std::shared_ptr<AcpConn>& conn) {
  std::lock_guard lock(Mu);
  auto it = Conns.find(conn->spec().id);
  // A newer connection may already be filed under the id, and that one must stay.
  if (it != Conns.end() && it->second == conn) Conns.erase(it);
  if (std::find(old.begin(), old.end(), conn) == old.end()) old.push_back(conn);
}

void AgentConns::reap(const std::function<bool(const AcpConn&)>& inUse) {
  std::vector<std::shared_ptr<AcpConn>> ended;
  {
    std::lock_guard lock(Mu);
    auto kept =
        std::stable_partition(old.begin(), old.end(), [&](const auto& c) { return inUse(*c); });
    ended.assign(kept, old.end());
    old.erase(kept, old.end());
  }
  for (auto& c : ended) c->Kill();
}

void AgentConns::Quit() {
  std::vector<std::shared_ptr<AcpConn>> all;
  {
    std::lock_guard lock(Mu);
    for (auto& [id, c] : Conns) all.push_back(c);
    all.insert(all.end(), old.begin(), old.end());
    Conns.clear();
    old.clear();
    ++quits;
  }
  // All are killed before the first wait, so the programs can end side by side.
  for (auto& c : all) c->Kill();
  // Each has a while of its own to end; one that does not is left behind.
  for (auto& c : all) c->WaitDead(std::chrono::seconds(5));
}

}  // namespace tulvo::acp
