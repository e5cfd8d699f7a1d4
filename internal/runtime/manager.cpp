/*
 * Tracks which runtime parts are installed and drives their fetches. Get and the retry task both
 * go through start, which marks a part busy under mu_ and spawns a fetch task; record changes are
 * then announced by emit, which raises generation_, wakes Ensure and offers a copy to each
 * subscriber's queue. mu_ guards the part list, the subscribers, the PATH text and the tasks, and
 * it is not recursive, so emit, set and start must be called without it, while spawn, writeCurrent
 * and applyPath need it held.
 */
#include "internal/runtime/manager.h"

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "internal/lag/lag.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"

namespace tulvo::runtime {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

namespace {

constexpr size_t kQueueSize = 64;

}  // namespace

// The lag set is marked by the queue's address, which a later queue could be given, so the mark
// must go with this one.
Queue::~Queue() { lag::Forget(this); }

bool Queue::TryNext(State& out) {
  std::lock_guard lock(mu_);
  if (items_.empty()) return false;
  out = std::move(items_.front());
  items_.pop_front();
  return true;
}

void Queue::OnSend(std::function<void()> ring) {
  std::lock_guard lock(mu_);
  ring_ = std::move(ring);
}

bool Queue::offer(const State& s) {
  std::function<void()> ring;
  {
    std::lock_guard lock(mu_);
    if (items_.size() >= kQueueSize) return false;
    items_.push_back(s);
    // Copied out so that it runs without mu_: the callback may then call TryNext or OnSend on this
    // same queue without deadlocking.
    ring = ring_;
  }
  if (ring) ring();
  return true;
}

// Trailing slashes are cut from base so that joining it with "/" and a file name gives a single
// slash.
Manager::Manager(std::string dir, std::string base, std::string token, std::vector<Component> comps,
                 Timing timing, Caps caps)
    : dir_(std::move(dir)),
      base_([&] {
        while (base.ends_with('/')) base.pop_back();
        return base;
      }()),
      token_(std::move(token)),
      timing_(std::move(timing)),
      caps_(caps) {
  PartLife();
  if (const char* p = std::getenv("PATH")) origPath_ = p;
  if (auto st = safefile::MakeDirs(dir_, 0755); !st)
    logtail::Logf("runtime: {}", st.error().message());
  std::map<std::string, std::string> current;
  if (auto st = safefile::ReadJSON((fs::path(dir_) / "current.json").string(), current); !st) {
    logtail::Logf("runtime: the list of parts here: {}", st.error().message());
    // With an empty list every part starts as missing, and tidy below then deletes all version
    // folders of each.
    current.clear();
  }
  std::lock_guard lock(mu_);
  for (auto& c : comps) {
    part p{.comp = c};
    p.st.name = c.name;
    p.st.kind = c.kind;
    p.st.size = c.size;
    p.st.modes = c.modes;
    if (auto it = current.find(c.name); it != current.end() && !it->second.empty() &&
                                        c.accepts(it->second) && intact(c, it->second)) {
      p.cur = it->second;
      p.st.state = "ready";
      p.st.version = p.cur;
      p.st.path = versionDir(c, p.cur);
      p.st.done = c.size;
    }
    tidy(p);
    parts_.push_back(std::move(p));
  }
  applyPath();
  spawn([this](std::stop_token stop) { retryLoop(stop); });
}

Manager::~Manager() {
  // The tasks are moved out and joined after mu_ is released, because they need mu_ to wake and
  // end. stopping_ keeps start from adding a thread to the emptied list meanwhile.
  std::vector<task> tasks;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    tasks.swap(tasks_);
    for (auto& t : tasks) t.thread.request_stop();
  }
  tasks.clear();  // joins
}

// Called under mu_. A task marked done has left its body, so joining it
// waits for nothing the lock guards.
void Manager::spawn(std::function<void(std::stop_token)> body) {
  std::erase_if(tasks_, [](const task& t) { return t.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  tasks_.push_back({done, std::jthread([body = std::move(body), done](std::stop_token stop) {
                      body(stop);
                      done->store(true);
                    })});
}

size_t Manager::Tasks() {
  std::lock_guard lock(mu_);
  return tasks_.size();
}

Manager::part* Manager::find(std::string_view name) {
  for (auto& p : parts_)
    if (p.comp.name == name) return &p;
  return nullptr;
}

std::string Manager::versionDir(const Component& c, const std::string& v) const {
  return (fs::path(dir_) / c.name / v).string();
}

bool Manager::intact(const Component& c, const std::string& v) const {
  std::error_code ec;
  // Looks only for the listed programs, not at their contents; a path that cannot be examined
  // counts as absent.
  for (const auto& [program, rel] : c.bins)
    if (!fs::exists(fs::path(versionDir(c, v)) / rel, ec)) return false;
  return true;
}

void Manager::tidy(const part& p) {
  std::error_code ec;
  const fs::path folder = fs::path(dir_) / p.comp.name;
  if (!fs::is_directory(folder, ec)) return;
  // Names are gathered first, since deleting entries during the iteration could disturb it. An
  // empty cur matches no entry, so a part that is not installed loses everything in its folder.
  std::vector<fs::path> gone;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename() != p.cur) gone.push_back(e.path());
  for (const auto& g : gone) fs::remove_all(g, ec);
}

// Reads without mu_, which holds only while the list and its names stay as the constructor left
// them.
bool Manager::Has(std::string_view name) const {
  for (const auto& p : parts_)
    if (p.comp.name == name) return true;
  return false;
}

bool Manager::Ready(std::string_view name) {
  std::lock_guard lock(mu_);
  part* p = find(name);
  return !p || p->st.state == "ready";
}

std::string Manager::Bin(std::string_view name, std::string_view program) {
  std::lock_guard lock(mu_);
  part* p = find(name);
  // Goes by cur rather than the state, so the installed version's programs are still found while
  // an update runs.
  if (!p || p->cur.empty()) return "";
  auto it = p->comp.bins.find(std::string(program));
  if (it == p->comp.bins.end()) return "";
  return (fs::path(versionDir(p->comp, p->cur)) / it->second).string();
}

std::vector<State> Manager::Status() {
  std::lock_guard lock(mu_);
  std::vector<State> out;
  for (const auto& p : parts_) out.push_back(p.st);
  return out;
}

void Manager::Get(const std::vector<std::string>& names) { start(names, true); }

// Three steps: claim the parts under mu_, announce them, then spawn. busy is set with the claim,
// so a second call for the same part starts nothing. The retry task passes false for resetFails to
// keep the count of failures.
void Manager::start(const std::vector<std::string>& names, bool resetFails) {
  std::vector<Component> started;
  {
    std::lock_guard lock(mu_);
    for (const auto& name : names) {
      part* p = find(name);
      if (!p) continue;
      if (resetFails) p->fails = 0;
      p->wanted = true;
      if (p->busy || p->cur == p->comp.version) continue;
      p->busy = true;
      // An older accepted version stays "ready" and usable during its update; only the updating
      // flag shows the work.
      if (p->st.state == "ready") {
        p->st.updating = true;
      } else if (p->st.state == "failed") {
        PartLife().Move(p->st.state, "waiting");
        p->st.retrying = true;
      } else {
        PartLife().Move(p->st.state, "waiting");
        p->st.clearFault();
      }
      started.push_back(p->comp);
    }
  }
  for (auto& c : started) {
    emit(c.name);
    std::lock_guard lock(mu_);
    if (!stopping_) spawn([this, c](std::stop_token stop) { fetch(stop, c); });
  }
}

errs::Result<std::string> Manager::Ensure(std::stop_token stop, std::string_view name,
                                          steady::time_point deadline) {
  if (!Has(name)) return std::string();
  Get({std::string(name)});
  std::unique_lock lock(mu_);
  for (;;) {
    part* p = find(name);
    if (p->st.state == "ready") return p->st.path;
    // A failed part waits for a retry that may never come: the caller
    // hears why instead of waiting for its deadline.
    if (p->st.state == "failed" && !p->busy) return errs::Error(errs::Kind::refused, p->st.error);
    // Read under the same hold of mu_ as the state above, so a change made after that check always
    // differs from it and cannot be slept through.
    const uint64_t seen = generation_;
    if (!changed_.wait_until(lock, stop, deadline, [&] { return generation_ != seen; })) {
      if (stop.stop_requested()) return errs::Error(errs::Kind::cancelled, "cancelled");
      return errs::Error(errs::Kind::deadline, "deadline exceeded");
    }
  }
}

errs::Status Manager::Remove(std::string_view name) {
  std::string folder;
  {
    std::lock_guard lock(mu_);
    part* p = find(name);
    if (!p) return errs::Error(errs::Kind::notFound, "no such component");
    if (p->busy) return errs::Error(errs::Kind::conflict, "it is downloading");
    p->cur.clear();
    p->wanted = false;
    PartLife().Move(p->st.state, "missing");
    p->st.version.clear();
    p->st.path.clear();
    p->st.done = 0;
    p->st.updating = p->st.retrying = false;
    p->st.clearFault();
    // The list and the PATH drop the part before its files are deleted, so a deletion that fails
    // leaves a part recorded as missing. Whatever remains is cleared by tidy when the next manager
    // starts.
    writeCurrent();
    applyPath();
    folder = (fs::path(dir_) / p->comp.name).string();
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  emit(std::string(name));
  if (ec) return errs::Error::System("remove", folder, ec);
  return {};
}

std::pair<std::shared_ptr<Queue>, std::function<void()>> Manager::Subscribe() {
  auto q = std::make_shared<Queue>();
  {
    std::lock_guard lock(mu_);
    subs_.insert(q);
  }
  // The returned function holds the queue weakly, so keeping that function does not keep the queue
  // alive. It uses this manager and must not be called after the manager is gone.
  std::weak_ptr<Queue> weak = q;
  return {q, [this, weak] {
            std::lock_guard lock(mu_);
            if (auto q = weak.lock()) subs_.erase(q);
          }};
}

std::string Manager::Path() {
  std::lock_guard lock(mu_);
  return path_;
}

// change runs under mu_, so it must not call back into methods that lock. name must belong to a
// known part: the lookup is not checked.
void Manager::set(const std::string& name, const std::function<void(State&)>& change) {
  {
    std::lock_guard lock(mu_);
    part* p = find(name);
    const std::string from = p->st.state;
    change(p->st);
    PartLife().Check(from, p->st.state);
  }
  emit(name);
}

void Manager::emit(const std::string& name) {
  State copy;
  std::vector<std::shared_ptr<Queue>> subs;
  {
    std::lock_guard lock(mu_);
    copy = find(name)->st;
    ++generation_;
    changed_.notify_all();
    // The shared pointers keep the queues alive while offers are made without mu_, so a ring
    // callback may ask the manager for its state.
    subs.assign(subs_.begin(), subs_.end());
  }
  for (auto& q : subs)
    if (!q->offer(copy)) lag::Mark(q.get());
}

void Manager::writeCurrent() {
  nlohmann::json cur = nlohmann::json::object();
  for (const auto& p : parts_)
    if (!p.cur.empty()) cur[p.comp.name] = p.cur;
  // The next successful write repairs a failed one.
  if (auto st =
          safefile::Write((fs::path(dir_) / "current.json").string(), cur.dump(2) + "\n", 0644);
      !st)
    logtail::Logf("runtime: {}", st.error().message());
}

// Rebuilt from origPath_ each time rather than from the current PATH, so repeated installs and
// removals never pile up entries. Sorting by name keeps the order independent of the lock's.
void Manager::applyPath() {
  std::vector<const part*> installed;
  for (const auto& p : parts_)
    if (!p.cur.empty()) installed.push_back(&p);
  std::sort(installed.begin(), installed.end(),
            [](const part* a, const part* b) { return a->comp.name < b->comp.name; });
  std::string out;
  for (const part* p : installed)
    for (const auto& rel : p->comp.path) {
      fs::path folder = fs::path(versionDir(p->comp, p->cur));
      if (rel != ".") folder /= rel;
      out += (out.empty() ? "" : ":") + folder.string();
    }
  // An empty original PATH is skipped because a trailing ":" would mean the current folder.
  if (!origPath_.empty()) out += (out.empty() ? "" : ":") + origPath_;
  path_ = out;
  ::setenv("PATH", out.c_str(), 1);
}

void Manager::retryLoop(std::stop_token stop) {
  while (wait(stop, timing_.retryEvery)) {
    std::vector<std::string> due;
    {
      std::lock_guard lock(mu_);
      const auto now = steady::now();
      // A part is due when it is wanted, failed, idle and past its set time; a zero time means it
      // waits for a caller's Get instead.
      for (const auto& p : parts_)
        if (p.wanted && p.st.state == "failed" && !p.busy && p.again != steady::time_point{} &&
            now >= p.again)
          due.push_back(p.comp.name);
    }
    if (!due.empty()) start(due, false);
  }
}

bool Manager::wait(std::stop_token stop, std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  const auto until = steady::now() + d;
  // emit notifies this condition too, so the predicate stays false and only the time limit or a
  // stop ends the sleep.
  changed_.wait_until(lock, stop, until, [&] { return false; });
  return !stop.stop_requested();
}

}  // namespace tulvo::runtime
