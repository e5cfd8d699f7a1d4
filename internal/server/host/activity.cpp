#include "internal/server/host/activity.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tulvo::server {

namespace {

struct windowNumbers {
  std::mutex mu;
  std::map<std::string, int64_t> of;
  int64_t last = 0;
};

windowNumbers& numbers() {
  static windowNumbers w;
  return w;
}

std::string stateOf(const OpenProject& o, ProjectState unseen) {
  if (o.needs >= 1) return "needs";
  if (o.turns > 0 || o.imports > 0) return "working";
  if (o.renders >= 1) return "rendering";
  switch (unseen) {
    case ProjectState::done:
      return "done";
    case ProjectState::failed:
      return "failed";
    case ProjectState::none:
      break;
  }
  return "idle";
}

}  // namespace

int64_t windowNo(const std::string& label) {
  auto& w = numbers();
  std::lock_guard lock(w.mu);
  auto [it, added] = w.of.try_emplace(label, w.last + 1);
  if (added) ++w.last;
  return it->second;
}

std::vector<OpenWindow> windowList(const Proj& p) {
  std::vector<OpenWindow> out;
  for (auto& label : p.View.Windows())
    // A page that gave no window label is no window of its own.
    if (!label.empty()) out.push_back({label, windowNo(label)});
  std::sort(out.begin(), out.end(),
            [](const OpenWindow& a, const OpenWindow& b) { return a.n < b.n; });
  return out;
}

// Agent runs are not built into this backend, so no project lists a run and
// the turns come from the services' own count.
OpenProject Brief(Proj& p) {
  OpenProject o;
  o.id = p.Id;
  o.name = Name(p);
  o.path = p.Where;
  o.pages = p.Pages.load();
  o.windows = windowList(p);
  o.parked = p.Parked.load();
  if (p.Services) {
    Working w = p.Services->Counts();
    o.turns = w.turns;
    o.renders = w.renders;
    o.imports = w.imports;
  }
  o.state = stateOf(o, p.Unseen.load());
  return o;
}

std::vector<OpenProject> Summary(Host& h) {
  std::vector<OpenProject> out;
  for (auto& p : ListProjects(h)) out.push_back(Brief(*p));
  return out;
}

}  // namespace tulvo::server
