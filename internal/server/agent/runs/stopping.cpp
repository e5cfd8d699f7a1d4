// The stall watch, and stopping turns: one, all of a project's, for a pause
// of the host, and the agent connections.
#include <fmt/format.h>

#include "internal/logtail/log.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/pause.h"
#include "internal/server/agent/runs/thread_names.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

std::string stalledWords(std::chrono::milliseconds d) {
  // Rounds to the nearest minute: 90 s gives 2 and 89 s gives 1.
  const auto minutes = (d.count() + 30'000) / 60'000;
  return fmt::format(
      "Nothing came from the agent for {} minutes, so its turn was ended. What it made so far is "
      "kept as a proposal.",
      minutes);
}

// Decides whether the turn has been silent too long, and pushes its clock forward while there is a
// good reason for silence.
bool Agents::stalls(const std::string& id) {
  std::string thread;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r) return false;
    thread = ThreadKey(*r);
  }
  // Asked without Mu, as the slot runs code from elsewhere. The run and its turn are then looked
  // up again, since either may have gone in the meantime.
  const bool bg = Slots.BgRunning && Slots.BgRunning(S, thread);
  std::lock_guard lock(Mu);
  Run* r = Find(id);
  auto t = turns_.find(id);
  if (!r || t == turns_.end() || t->second->phase != "prompting") return false;
  bool waiting = false;
  for (const Step& s : r->steps) waiting = waiting || Waiting(s.status);
  if (bg || waiting || t->second->calls > 0) {
    // Background work, a waiting step or an open tool call restarts the clock, so the full stall
    // time is counted from the last check that found one.
    t->second->heard = std::chrono::steady_clock::now();
    return false;
  }
  t->second->stalled = std::chrono::steady_clock::now() - t->second->heard >= Waits.stall;
  return t->second->stalled;
}

// Runs for the length of a turn and ends it if it stalls. It looks eight times per stall period,
// so a 10 minute limit is checked every 75 s and a stall is noticed up to one tick late.
void Agents::watch(const std::string& id, std::stop_token over) {
  const auto tick = std::max(std::chrono::milliseconds(10), Waits.stall / 8);
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // The predicate is never true, so a timeout leads to a check and a stop request wakes the wait
  // early. The mutex guards nothing; the wait just needs one.
  while (!cv.wait_for(lock, over, tick, [] { return false; })) {
    if (over.stop_requested()) return;
    if (stalls(id)) {
      std::string agent;
      {
        std::lock_guard l(Mu);
        if (Run* r = Find(id)) agent = r->agent;
      }
      logtail::Logf("{}: nothing came from {} in {}: its turn is ended", id, agent,
                    fmt::format("{}s", Waits.stall.count() / 1000));
      Stop(id);
      return;
    }
  }
}

std::stop_token Agents::Halt(const std::string& id) {
  std::lock_guard lock(Mu);
  auto t = turns_.find(id);
  // An unknown turn gets an empty token, on which a stop is never requested.
  return t == turns_.end() ? std::stop_token() : t->second->halt.get_token();
}

// Signals the turn to halt and tells the agent to cancel its session, without waiting for the turn
// to finish. Returns true for a run that has already ended; only an unknown id gives false.
bool Agents::Stop(const std::string& id) {
  std::shared_ptr<acp::AcpConn> conn;
  bool prompting = false;
  std::string session, thread;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r) return false;
    if (runs::Active(r->status)) {
      turn& t = TurnOf(id);
      t.halt.request_stop();
      prompting = t.phase == "prompting";
      conn = t.Conn;
    }
    session = r->session;
    thread = ThreadKey(*r);
  }
  // What the message needs was copied under Mu, so a slow send doesn't hold the lock.
  if (prompting && conn && !session.empty())
    (void)conn->send(
        {{"jsonrpc", "2.0"}, {"method", "session/cancel"}, {"params", {{"sessionId", session}}}});
  Release(id);
  if (Slots.StopScripts) Slots.StopScripts(S, thread);
  return true;
}

void Agents::StopAll() {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(Mu);
    // Ids are gathered first because Stop locks Mu itself.
    for (const Run& r : store.Runs)
      if (runs::Active(r.status)) ids.push_back(r.id);
  }
  for (const std::string& id : ids) Stop(id);
  if (Slots.StopScripts) Slots.StopScripts(S, "");
}

void Agents::Quit() { conns.Quit(); }

void Agents::PauseAll(const std::string& why, std::chrono::system_clock::time_point at,
                      std::chrono::milliseconds wait) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(Mu);
    for (const Run& r : store.Runs)
      if (runs::Active(r.status)) {
        turn& t = TurnOf(r.id);
        // Set on every active turn before the first Stop, so that a turn already sees it is being
        // paused when its halt arrives.
        t.Pausing = true;
        t.Why = why;
        ids.push_back(r.id);
      }
  }
  for (const std::string& id : ids) Stop(id);
  // Gives the turns up to wait to finish by themselves, looking every 100 ms.
  for (auto by = std::chrono::steady_clock::now() + wait;
       Turns() > 0 && std::chrono::steady_clock::now() < by;)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard lock(Mu);
    // Runs still active after the wait are marked paused here, so the save below doesn't store
    // them as running.
    for (Run& r : store.Runs)
      if (runs::Active(r.status)) MarkPaused(r, why, at);
  }
  store.SaveAll();
}

}  // namespace tulvo::runs
