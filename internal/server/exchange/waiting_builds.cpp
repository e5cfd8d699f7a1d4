/*
 * Holds timeline builds back until their media imports have ended, with one Builds per project in
 * a process-wide map. Start keeps a copy of the file and a journal entry, then launch gives run a
 * thread of its own; run watches the import queue, and BuildLater builds, has the entry forgotten
 * and tells the pages. Resume reads the journal back and launches its builds again. mu_ guards the
 * journal, the tasks and the stop flag, and Stop joins outside it because a finishing task takes
 * it in forget.
 */
#include "internal/server/exchange/waiting_builds.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/core/lifecycles.h"
#include "internal/server/exchange/build_timeline.h"
#include "internal/server/exchange/import.h"
#include "internal/server/projects/imports.h"

namespace tulvo::exchange {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Guards areas, which is keyed by the project's address: an entry left behind would be found by a
// later project at the same address.
std::mutex areasMu;
std::map<const server::Proj*, std::shared_ptr<Builds>> areas;

// Whether an import of any of the files is still queued or working.
bool going(projects::Imports& q, const std::vector<std::string>& media) {
  // Only active imports hold a build back; one that has ended, however it ended, does not.
  for (const auto& imp : q.All())
    if (core::ImportActive(imp.status) &&
        std::find(media.begin(), media.end(), imp.path) != media.end())
      return true;
  return false;
}

}  // namespace

Builds& BuildsOf(const server::Server& s) {
  std::lock_guard lock(areasMu);
  auto& area = areas[s.proj];
  if (!area) area = std::make_shared<Builds>(s.proj->View);
  return *area;
}

void StopBuilds(const server::Server& s) {
  std::shared_ptr<Builds> area;
  {
    // The lock covers only taking the entry out. Stop joins threads, which can last as long as a
    // build, and BuildsOf for other projects must not wait for that. A later BuildsOf makes a
    // fresh area that can launch again.
    std::lock_guard lock(areasMu);
    auto it = areas.find(s.proj);
    if (it == areas.end()) return;
    area = std::move(it->second);
    areas.erase(it);
  }
  area->Stop();
}

void ResumeBuilds(const server::Server& s) { BuildsOf(s).Resume(); }

std::string Builds::dir() const {
  // Empty means there is no folder to keep anything in; Start then skips the journal and the build
  // lives in memory only.
  if (!s_.proj || s_.proj->Where.empty()) return "";
  return (fs::path(s_.proj->Where) / "cache" / "timeline_imports").string();
}

// Caller holds mu_.
void Builds::save() {
  const std::string folder = dir();
  if (folder.empty()) return;
  const std::string path = folder + ".json";
  std::error_code ec;
  // An empty journal is no file at all; ec takes the error of a removal that fails.
  if (journal_.empty()) {
    fs::remove(path, ec);
    return;
  }
  errs::Status st = safefile::MakeDirs(fs::path(path).parent_path().string(), 0755);
  if (st) st = safefile::Write(path, jsonform::toJSON(journal_), 0644);
  if (!st)
    logtail::Logf(
        "timeline imports: couldn't write {} (a waiting build won't carry on after a "
        "restart): {}",
        path, st.error().message());
}

void Builds::forget(const std::string& id) {
  std::lock_guard lock(mu_);
  std::erase_if(journal_, [&](const WaitingBuild& w) { return w.id == id; });
  std::error_code ec;
  // The copy goes before the journal is rewritten. If the process ends between the two, Resume
  // finds an entry without a copy, logs it and drops it.
  if (const std::string folder = dir(); !folder.empty()) fs::remove(fs::path(folder) / id, ec);
  save();
}

void Builds::launch(std::shared_ptr<engine::Engine> e, interchange::Xtimeline x,
                    std::vector<std::string> media, std::string id) {
  // Caller holds mu_.
  if (stopped_) return;
  // The jthread hands its own stop token to the lambda, which is how request_stop in Stop reaches
  // run.
  tasks_.emplace_back([this, e = std::move(e), x = std::move(x), media = std::move(media),
                       id = std::move(id)](std::stop_token stop) mutable {
    run(stop, std::move(e), std::move(x), std::move(media), std::move(id));
  });
}

void Builds::Start(std::shared_ptr<engine::Engine> e, interchange::Xtimeline x,
                   std::string_view bytes, const std::string& file, const std::string& folder,
                   double fps, std::vector<std::string> media) {
  std::lock_guard lock(mu_);
  WaitingBuild w{
      .id = fmt::format("b{}", server::NowNanos()), .file = file, .folder = folder, .fps = fps};
  // The id names the copy and is what forget erases by, so two entries must not share one: if b17
  // is taken, the new build becomes b17_.
  while (std::any_of(journal_.begin(), journal_.end(),
                     [&](const WaitingBuild& o) { return o.id == w.id; }))
    w.id += "_";
  if (const std::string d = dir(); !d.empty()) {
    errs::Status st = safefile::MakeDirs(d, 0755);
    // The copy is written before the entry, so that the journal does not name a file that was
    // never kept.
    if (st) st = safefile::Write((fs::path(d) / w.id).string(), bytes, 0644);
    if (st) {
      journal_.push_back(w);
      save();
    } else {
      logtail::Logf(
          "timeline imports: couldn't keep {} (its build won't carry on after a "
          "restart): {}",
          file, st.error().message());
    }
  }
  // Launched whether or not the copy was kept; only carrying on after a restart depends on it.
  launch(std::move(e), std::move(x), std::move(media), std::move(w.id));
}

void Builds::Resume() {
  auto e = s_.Engine();
  const std::string d = dir();
  if (!e || d.empty()) return;
  std::vector<WaitingBuild> entries;
  if (auto st = safefile::ReadJSON(d + ".json", entries); !st) {
    logtail::Logf("timeline imports: {}", st.error().message());
    return;
  }
  projects::Imports& q = projects::ImportsOf(s_);
  std::lock_guard lock(mu_);
  // An entry skipped in this loop never reaches journal_, so the save at the end drops it from the
  // file.
  for (auto& w : entries) {
    // The id names a file beside the journal: only a bare name is one.
    if (w.id.empty() || w.id.find_first_of("/\\") != std::string::npos || w.id == "." ||
        w.id == "..")
      continue;
    auto bytes = safefile::Read((fs::path(d) / w.id).string(), kMaxFile);
    if (!bytes) {
      logtail::Logf("import timeline {}: {}", w.file, bytes.error().message());
      continue;
    }
    auto x = ReadInterchange(s_, *bytes, w.file, w.folder, w.fps);
    if (!x) {
      logtail::Logf("import timeline {}: {}", w.file, x.error().message());
      continue;
    }
    // Imports the project's close failed do not come back on their own.
    std::vector<std::string> media = ToImport(s_, e, *x);
    // Read anew for each entry, so that imports begun for an earlier one count too and shared
    // media is not queued twice.
    std::vector<std::string> going;
    for (const auto& imp : q.All())
      if (core::ImportActive(imp.status)) going.push_back(imp.path);
    const engine::Bin bin{.id = BinID(x->Name), .name = x->Name};
    std::vector<std::shared_ptr<projects::Import>> made;
    {
      std::lock_guard queue(q.Mu);
      for (const auto& f : media)
        if (std::find(going.begin(), going.end(), f) == going.end())
          made.push_back(q.QueueFile(e, f, bin));
    }
    if (!made.empty()) (void)q.Begin(made);
    // The entry keeps its id, so the copy already on disk serves the next restart as well.
    journal_.push_back(w);
    launch(e, std::move(*x), std::move(media), w.id);
  }
  save();
}

void Builds::Stop() {
  std::list<std::jthread> tasks;
  {
    std::lock_guard lock(mu_);
    // Set under the lock that launch runs under: a Start that comes later still journals its build
    // but starts no thread.
    stopped_ = true;
    tasks = std::move(tasks_);
  }
  // All are asked to stop before any is joined, so they wind down together; clear then joins them.
  // A second Stop, as from the destructor, finds an empty list.
  for (auto& t : tasks) t.request_stop();
  tasks.clear();
}

void Builds::run(std::stop_token stop, std::shared_ptr<engine::Engine> e, interchange::Xtimeline x,
                 std::vector<std::string> media, std::string id) {
  projects::Imports& q = projects::ImportsOf(s_);
  for (;;) {
    // Taken before the look at the queue, so that a change between the look and the wait is not
    // missed.
    auto next = q.Moved.Next();
    // A stop or another engine leaves without forget, so the entry stays in the journal.
    if (stop.stop_requested() || s_.Engine() != e) return;
    if (!going(q, media)) break;
    // A second at most, in slices, so that the project's end is not kept waiting.
    for (int i = 0; i < 10 && !next->Fired() && !stop.stop_requested(); ++i)
      server::Until(next, 100ms);
  }
  // Off the journal before the pages hear of it, so that no restart builds it twice.
  BuildLater(s_, e, x, [&] { forget(id); });
}

void BuildLater(const server::Server& s, const std::shared_ptr<engine::Engine>& e,
                const interchange::Xtimeline& x, const std::function<void()>& built) {
  // The name is the file's until a built timeline supplies its own.
  nlohmann::json ev{{"type", "timeline_import"}, {"name", x.Name}};
  Built b = BuildTimeline(s, e, x);
  if (b.timeline) {
    ev["timeline"] = b.timeline->id;
    ev["name"] = b.timeline->name;
  }
  PutCounts(ev, x, b);
  if (b.error) {
    ev["error"] = b.error->message();
    logtail::Logf("import timeline {}: {}", x.Name, b.error->message());
  }
  // Runs after a failed build too, so a journalled build that failed is not tried again at the
  // next start.
  if (built) built();
  if (s.Engine() == e) s.proj->Told.Emit(ev.dump());
}

}  // namespace tulvo::exchange
