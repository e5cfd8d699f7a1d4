/*
 * Turns the agent runs a project stores into two listings: rows filtered by status, and one entry
 * for each thread whose latest run is still active. Both walk the store in its own order while
 * holding the area's mutex, and both title a run by the first prompt of its thread, so a follow-up
 * does not rename it.
 */
#include "internal/server/oprun/run_rows.h"

#include <map>
#include <mutex>
#include <utility>

#include "internal/server/agent/runs/thread_names.h"
#include "internal/server/host/activity.h"

namespace tulvo::oprun {

namespace {

// The id of the run's last step that waits for the artist, else "".
std::string waitingStep(const runs::Run& r) {
  std::string id;
  for (const runs::Step& s : r.steps)
    if (runs::Waiting(s.status)) id = s.id;
  return id;
}

}  // namespace

std::vector<RunRow> RunRows(server::Proj& p, std::string_view state) {
  const std::string name = server::Name(p);
  runs::Agents& a = runs::AgentsOf(p.View);
  std::vector<RunRow> rows;
  std::lock_guard lock(a.Mu);
  std::map<std::string, std::string> prompts;  // each thread's first
  for (runs::Run& r : a.store.Runs) {
    // Comes before the filter, so a thread keeps its first prompt as title even when that first
    // run is itself filtered out.
    const std::string& prompt = prompts.try_emplace(runs::ThreadKey(r), r.prompt).first->second;
    std::string waiting = waitingStep(r);
    if (!state.empty() && state != r.status && (state != "waiting" || waiting.empty())) continue;
    RunRow row;
    static_cast<runs::Run&>(row) = runs::HeadOf(r);
    row.project = p.Id;
    row.project_name = name;
    row.title = server::RunTitle(prompt);
    row.waiting = std::move(waiting);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<RunRow> RunRowsIn(server::Host& h, const std::string& in, std::string_view state) {
  std::shared_ptr<server::Proj> named = in.empty() ? nullptr : server::Find(h, in);
  std::vector<RunRow> rows;
  for (const auto& p : server::ListProjects(h)) {
    // A name that finds no project leaves named null, which no listed project equals, so the
    // answer is empty and not every project's rows.
    if (!in.empty() && p != named) continue;
    for (RunRow& row : RunRows(*p, state)) rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<server::OpenRun> Running(runs::Agents& a) {
  struct thread {
    std::string key;
    std::string prompt;  // of its first run
    // Points into the store, so it holds only while a.Mu is locked.
    const runs::Run* latest;
  };
  std::vector<server::OpenRun> out;
  std::lock_guard lock(a.Mu);
  std::vector<thread> threads;
  std::map<std::string, size_t> at;
  for (const runs::Run& r : a.store.Runs) {
    std::string key = runs::ThreadKey(r);
    // The first run of a thread fixes its place and prompt; later ones only replace latest.
    auto [it, fresh] = at.try_emplace(key, threads.size());
    if (fresh)
      threads.push_back({std::move(key), r.prompt, &r});
    else
      threads[it->second].latest = &r;
  }
  for (const thread& t : threads) {
    const runs::Run& r = *t.latest;
    // Judged by the latest run alone: an older active run does not bring its thread in.
    if (!runs::Active(r.status)) continue;
    out.push_back({.id = r.id,
                   .thread = t.key,
                   .title = server::RunTitle(t.prompt),
                   .status = r.status,
                   .waiting = !waitingStep(r).empty(),
                   .timeline = r.timeline});
  }
  return out;
}

}  // namespace tulvo::oprun
