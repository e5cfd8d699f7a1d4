// Run events: publishing a run's state to its subscribers, at once or
// coalesced, with only the steps that changed since its previous event,
// and the agent's session updates turned into steps.
#include <algorithm>
#include <condition_variable>
#include <optional>

#include <fmt/format.h>

#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/lifecycles.h"
#include "internal/server/agent/runs/thread_names.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

namespace {

constexpr uint64_t kOffset = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

// Folds one field into a running hash, byte by byte and order-sensitive. The closing round acts as
// a zero byte after the field, so "ab" then "c" hashes differently from "a" then "bc".
void mix(uint64_t& h, std::string_view text) {
  for (unsigned char c : text) {
    h ^= c;
    h *= kPrime;
  }
  h ^= 0;
  h *= kPrime;
}

// A run's written signature: its status, then each waiting step's id.
std::string signature(const Run& r) {
  // The signature moves only when the status or the set of waiting steps does: a run whose one
  // waiting step has id t7 signs as its status followed by "/t7". Streamed text and finished steps
  // leave it alone, which is how publish tells an urgent save from an ordinary one.
  std::string sig = r.status;
  for (const Step& s : r.steps)
    if (Waiting(s.status)) sig += "/" + s.id;
  return sig;
}

}  // namespace

// The emits waiting to fire, one per run.
struct coalesced {
  std::mutex mu;
  std::condition_variable cv;
  bool cancelled = false;

  // The flag is set under mu so that a waiter between testing it and going to sleep can't miss the
  // notification.
  void cancel() {
    {
      std::lock_guard lock(mu);
      cancelled = true;
    }
    cv.notify_all();
  }
};

// A step's fingerprint, kept in sent_ in place of the step itself. A field that subscribers see
// must be mixed in here, or a change to it alone will not count as a change in eventOf.
uint64_t StepMark(const Step& s) {
  uint64_t h = kOffset;
  for (std::string_view f :
       {std::string_view(s.kind), std::string_view(s.tool), std::string_view(s.status),
        std::string_view(s.id), std::string_view(s.note), std::string_view(s.text),
        std::string_view(s.image)})
    mix(h, f);
  // The times as written: their text changes whenever they do.
  mix(h, s.time);
  mix(h, s.until ? *s.until : "");
  // Most of the cost is in writing these as JSON, so a step with none of the three skips it.
  if (!s.options.empty() || !s.questions.empty() || !s.answers.empty()) {
    mix(h, jsonform::toJSON(s.options));
    mix(h, jsonform::toJSON(s.questions));
    mix(h, jsonform::toJSON(s.answers));
  }
  return h;
}

std::pair<std::shared_ptr<RunFeed::Queue>, std::function<void()>> Agents::Subscribe() {
  return subs_.Subscribe();
}

// Remembers the lowest step index written since the run's last event: writes to 7, then 3, then 5
// leave 3. Call it with Mu held after changing or appending a step; eventOf trusts the steps below
// that index to be unchanged.
void Agents::wrote(const std::string& id, size_t step) {
  auto [it, fresh] = firstWritten_.try_emplace(id, step);
  if (!fresh) it->second = std::min(it->second, step);
}

// Builds the next event and moves the bookkeeping in sent_ and firstWritten_ forward, so each call
// must lead to an emitted event. Needs Mu held. From is the index of the first step carried; a
// subscriber keeps its steps below it and replaces the rest.
RunEvent Agents::eventOf(Run& r) {
  // The steps before the first one written since the previous event keep
  // their marks; without a record of writes every step is marked again.
  auto prev = sent_.find(r.id);
  // A changed status, or no previous event, makes the event a full one with From 0. Ended runs
  // have no entry in sent_, so their events are full too.
  const bool same = prev != sent_.end() && prev->second.status == r.status;
  size_t kept = 0;
  if (auto w = firstWritten_.find(r.id); w != firstWritten_.end()) {
    // Clamped to both lengths, since either list may be shorter than the recorded index.
    if (same) kept = std::min({w->second, prev->second.marks.size(), r.steps.size()});
    firstWritten_.erase(w);
  }
  std::vector<uint64_t> tail;
  tail.reserve(r.steps.size() - kept);
  for (size_t i = kept; i < r.steps.size(); ++i) tail.push_back(StepMark(r.steps[i]));

  size_t from = 0;
  if (same) {
    const std::vector<uint64_t>& was = prev->second.marks;
    const size_t n = std::min(was.size(), r.steps.size());
    // A written step may still hash as before. With 5 old marks and a first write at 3, steps 3
    // and 4 are hashed again; if step 3 matches and step 4 doesn't, the event starts at 4.
    from = kept;
    while (from < n && was[from] == tail[from - kept]) ++from;
  }
  if (runs::Active(r.status)) {
    std::vector<uint64_t> marks;
    if (same) {
      // This empties the old marks, so it has to come after the comparison above, which reads them
      // by reference.
      marks = std::move(prev->second.marks);
      marks.resize(kept);
    }
    marks.insert(marks.end(), tail.begin(), tail.end());
    sent_[r.id] = sentRun{r.status, std::move(marks)};
  } else if (prev != sent_.end()) {
    sent_.erase(prev);
  }

  RunEvent ev{.run = HeadOf(r), .From = int64_t(from)};
  ev.run.steps.assign(r.steps.begin() + ptrdiff_t(from), r.steps.end());
  // Images travel only with an event that starts at step 0; a partial event leaves them out.
  if (from == 0) ev.run.images = r.images;
  return ev;
}

// Sends the run's event under Mu, so events go out in the order their states were read. It copies
// out what persist needs, letting that work run without the lock. An unknown id gives nullopt, and
// nothing is sent or saved.
std::optional<Agents::emitted> Agents::publish(const std::string& id) {
  std::lock_guard lock(Mu);
  // This event already carries whatever a coalesced one would have, so the waiting timer is
  // dropped. Erasing the entry also lets the next emitSoon start a new timer.
  if (auto it = pending_.find(id); it != pending_.end()) {
    it->second->cancel();
    pending_.erase(it);
  }
  Run* r = Find(id);
  if (!r) return std::nullopt;
  subs_.Emit(eventOf(*r));
  emitted e{.thread = ThreadKey(*r), .status = r->status, .ended = r->ended};
  std::string sig = signature(*r);
  // A run not published before gets an empty entry here, which differs from its signature and so
  // counts as changed.
  std::string& was = store.Written[id];
  e.changed = was != sig;
  was = std::move(sig);
  store.Touch(e.thread);
  return e;
}

void Agents::persist(const emitted& e) {
  if (e.changed)
    store.SaveNow();
  else
    store.Signal();

  // The project is marked unseen only for a turn that ended under 5 s ago as done or failed while
  // no page is open. An end 3 s ago counts; a late event for a run that ended a minute ago
  // doesn't.
  if (!runs::Active(e.status) && S.proj) {
    auto ended = textfmt::ParseRFC3339(e.ended);
    if (ended && std::chrono::system_clock::now() - *ended < std::chrono::seconds(5) &&
        S.proj->Pages.load() == 0 && (e.status == "done" || e.status == "failed"))
      S.proj->Unseen =
          e.status == "done" ? server::ProjectState::done : server::ProjectState::failed;
  }
  if (S.host && S.host->Activity) S.host->Activity->Send();
}

void Agents::Emit(const std::string& id) {
  if (auto e = publish(id)) persist(*e);
}

// The first call starts the wait and later calls within it return at once, so ten chunks in one
// window make one event. The deadline isn't pushed back, so a steady stream still gets published.
// Call it without Mu.
void Agents::emitSoon(const std::string& id) {
  auto timer = std::make_shared<coalesced>();
  {
    std::lock_guard lock(Mu);
    if (pending_.contains(id)) return;
    pending_[id] = timer;
  }
  startTask([this, id, timer, wait = Waits.coalesce] {
    std::unique_lock lock(timer->mu);
    if (timer->cv.wait_for(lock, wait, [&] { return timer->cancelled; })) return;
    // Emit reaches publish, which finds this same timer in pending_ and cancels it, locking
    // timer->mu. Holding the lock here would deadlock the task on itself.
    lock.unlock();
    Emit(id);
  });
}

// Drops the waiting events without sending them: each woken task sees its flag and returns before
// Emit.
void Agents::cancelPending() {
  std::map<std::string, std::shared_ptr<coalesced>> all;
  {
    std::lock_guard lock(Mu);
    all.swap(pending_);
  }
  for (auto& [id, t] : all) t->cancel();
}

void Agents::Update(const std::string& id, const nlohmann::json& u) {
  if (!u.is_object()) return;
  auto text = [&](const nlohmann::json& j, const char* key) -> std::string {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
  };
  const std::string kind = text(u, "sessionUpdate");
  const std::string callId = text(u, "toolCallId");
  const std::string title = text(u, "title");
  const std::string status = text(u, "status");
  auto editorTool = [this](const std::string& t) {
    return Slots.EditorTool && Slots.EditorTool(t);
  };
  // Only statuses the step life cycle knows are accepted from the agent.
  auto isStep = [](const std::string& s) { return !s.empty() && StepLife().Has(s); };
  const std::string now = textfmt::NowRFC3339Nano();
  bool changed = false;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r) return;
    // Any update for a known run counts as a sign of life for the stall watch, even one that
    // changes no step.
    if (auto t = turns_.find(id); t != turns_.end())
      t->second->heard = std::chrono::steady_clock::now();
    if (kind == "plan") {
      std::string plan;
      if (auto e = u.find("entries"); e != u.end() && e->is_array())
        for (const auto& entry : *e) {
          if (!entry.is_object()) continue;
          const std::string st = text(entry, "status");
          plan += st == "completed" ? "✓" : st == "in_progress" ? "✱" : "○";
          plan += " " + text(entry, "content") + "\n";
        }
      // Successive plans overwrite one step. Once another step has followed, the next plan is
      // appended as a new one.
      if (!r->steps.empty() && r->steps.back().kind == "plan")
        r->steps.back().text = plan;
      else
        r->steps.push_back(Step{.kind = "plan", .text = plan, .time = now});
      wrote(id, r->steps.size() - 1);
      changed = true;
    } else if (kind == "tool_call") {
      if (!editorTool(title)) {
        r->steps.push_back(Step{.kind = "tool",
                                .text = title,
                                .status = isStep(status) ? status : "running",
                                .id = callId,
                                .time = now});
        wrote(id, r->steps.size() - 1);
        changed = true;
      }
    } else if (kind == "tool_call_update") {
      for (size_t i = 0; i < r->steps.size(); ++i) {
        Step& s = r->steps[i];
        // Steps without an id, such as those the editor writes, must not match an update that has
        // no toolCallId.
        if (s.id.empty() || s.id != callId) continue;
        if (isStep(status) && s.status != status) {
          s.To(status);
          wrote(id, i);
          changed = true;
        }
        if (!title.empty() && !editorTool(title) && s.text != title) {
          s.text = title;
          wrote(id, i);
          changed = true;
        }
      }
    } else if (kind == "agent_message_chunk") {
      auto c = u.find("content");
      if (c != u.end() && c->is_object() && text(*c, "type") == "text") {
        const std::string chunk = text(*c, "text");
        // Chunks join the last step while it is text; after a tool call or a plan, the next chunk
        // opens a new text step.
        if (!r->steps.empty() && r->steps.back().kind == "text")
          r->steps.back().text += chunk;
        else
          r->steps.push_back(Step{.kind = "text", .text = chunk, .time = now});
        wrote(id, r->steps.size() - 1);
        changed = true;
      }
    }
  }
  // Outside the block above because emitSoon locks Mu itself.
  if (changed) emitSoon(id);
}

}  // namespace tulvo::runs
