/*
 * Builds the host's status record by walking the open projects and adding up their work. Status
 * joins those sums with the host's own fields, the pending action from the shared life record and
 * the updater's state. The projects are listed anew for each sum, so the counts in one record can
 * come from slightly different moments.
 */
#include "internal/server/host/status.h"

#include <unistd.h>

#include <ctime>

#include "internal/jsonform/bounded.h"
#include "internal/server/host/projects.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace {

// The update state stays "off" until the installed app's updater reports.
nlohmann::json updateState(Host& h) {
  // A missing hook, text that doesn't parse and JSON that is no object all end in the "off" record
  // below.
  if (h.Near.UpdateState) {
    if (auto j = jsonform::parse(h.Near.UpdateState()); j && j->is_object()) return std::move(*j);
  }
  return nlohmann::json{{"state", "off"}};
}

}  // namespace

life& hostLife() {
  static life l;
  return l;
}

Working hostWorking(Host& h) {
  Working sum;
  for (auto& p : ListProjects(h)) {
    Working w = projWorking(*p);
    sum.turns += w.turns;
    sum.renders += w.renders;
    sum.imports += w.imports;
  }
  return sum;
}

int64_t scriptsRunning(Host& h) {
  int64_t n = 0;
  for (auto& p : ListProjects(h))
    if (p->Services) n += p->Services->ScriptsRunning();
  return n;
}

bool idle(Host& h) {
  // Stops at the first busy project; with none open the host is idle.
  for (auto& p : ListProjects(h))
    if (busy(*p)) return false;
  return true;
}

HostStatus Status(Host& h) {
  HostStatus s;
  s.version = h.Version;
  s.url = Server{&h, nullptr}.SelfURL();
  s.pid = int64_t(::getpid());
  s.dist = h.Dist;
  s.started = textfmt::RFC3339(h.Started);
  s.stopping = h.Stopping.load();
  {
    // The lock covers only the copy of pending and is released before the projects are walked.
    auto& l = hostLife();
    std::lock_guard lock(l.mu);
    s.waiting_to = l.pending;
  }
  Working w = hostWorking(h);
  // Filled by position, so the order must match HostWorking's fields.
  s.working = {w.turns, w.renders, w.imports, scriptsRunning(h)};
  s.open = Summary(h);
  s.update = updateState(h);
  return s;
}

}  // namespace tulvo::server
