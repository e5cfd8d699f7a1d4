/*
 * Sums up each open project in one record and sends the records to the pages. Brief gathers the
 * project's fields, its services' counts and its runs, and stateOf turns them into one word;
 * Summary does this for the listed projects. Changed emits the summary at once, while activityFeed
 * waits for pokes and emits only a summary that differs from its last.
 */
#include "internal/server/host/activity.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "internal/engine/session/engine.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace {

using namespace std::chrono_literals;

// How long the feed lets news gather after a poke before it looks.
constexpr auto kGather = 250ms;
// How often the feed looks at its stop while nothing pokes it.
constexpr auto kStopLook = 100ms;

struct windowNumbers {
  std::mutex mu;
  std::map<std::string, int64_t> of;
  int64_t last = 0;
};

windowNumbers& numbers() {
  static windowNumbers w;
  return w;
}

// The first match wins: one waiting turn among three, with two renders, gives "needs". How the
// last turn ended shows only when nothing runs.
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

// The name of the engine's timeline, else "".
std::string timelineName(engine::Engine* e, const std::string& id) {
  if (!e || id.empty()) return "";
  auto live = e->Get(id);
  return live && live->timeline ? live->timeline->name : "";
}

}  // namespace

std::string RunTitle(std::string_view prompt) {
  constexpr size_t kLimit = 60;  // characters
  std::string line = textfmt::TrimSpace(prompt.substr(0, prompt.find('\n')));
  size_t count = 0, cut = 0;  // cut: the bytes of the first kLimit - 1 characters
  for (size_t pos = 0; pos < line.size(); pos += textfmt::decode(line, pos).len) {
    // The 60th character marks where a cut would fall, and only a 61st makes it: 61 two-byte
    // characters are cut at byte 118, while 60 are returned whole.
    if (++count == kLimit) cut = pos;
    if (count > kLimit) return line.substr(0, cut) + "…";
  }
  return line;
}

int64_t windowNo(const std::string& label) {
  auto& w = numbers();
  std::lock_guard lock(w.mu);
  // A known label keeps its number, and last moves only when one was added, so the numbers run 1,
  // 2, 3 without gaps.
  auto [it, added] = w.of.try_emplace(label, w.last + 1);
  if (added) ++w.last;
  return it->second;
}

std::function<void()> shownIn(const Proj& p, const std::string& label) {
  if (label.empty()) return [] {};
  windowNo(label);
  return p.View.ShownIn(label);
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

OpenProject Brief(Proj& p) {
  OpenProject o;
  o.id = p.Id;
  o.name = Name(p);
  o.path = p.Where;
  o.pages = p.Pages.load();
  o.windows = windowList(p);
  o.parked = p.Parked.load();
  if (p.Services) {
    o.runs = p.Services->Running();
    Working w = p.Services->Counts();
    o.renders = w.renders;
    o.imports = w.imports;
    o.render = w.render;
  }
  // Loaded once and held, so that the runs' timeline names come from one engine; with none, the
  // names stay empty.
  std::shared_ptr<engine::Engine> e = p.Eng.load();
  for (OpenRun& r : o.runs) {
    // A waiting turn counts both here and in needs.
    ++o.turns;
    if (r.waiting) ++o.needs;
    r.timeline_name = timelineName(e.get(), r.timeline);
  }
  o.state = stateOf(o, p.Unseen.load());
  return o;
}

std::vector<OpenProject> Summary(Host& h) {
  std::vector<OpenProject> out;
  for (auto& p : ListProjects(h)) out.push_back(Brief(*p));
  return out;
}

void Changed(Host& h) {
  h.AppSubs.Emit(R"({"type":"projects","open":)" + jsonform::toJSON(Summary(h)) + "}");
}

void activityFeed(Host& h, std::stop_token stop) {
  if (!h.Activity) return;
  // Starts empty, so the first look sends even when no project is open.
  std::string sent;
  while (!stop.stop_requested()) {
    if (!h.Activity->Wait(kStopLook)) continue;
    std::this_thread::sleep_for(kGather);
    std::string open = jsonform::toJSON(Summary(h));
    if (open == sent) continue;
    h.AppSubs.Emit(R"({"type":"activity","open":)" + open + "}");
    sent = std::move(open);
  }
}

void Focus(Host& h, Proj& p) {
  if (p.Id.empty()) return;
  h.Reg.Show(p.Id);
  // The exchange reads and clears in one step; the feed is poked only if there was something to
  // clear.
  if (p.Unseen.exchange(ProjectState::none) != ProjectState::none && h.Activity)
    h.Activity->Send();
}

}  // namespace tulvo::server
