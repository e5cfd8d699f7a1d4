// Tying runs to the backend's own stop and start: cancelling what is left
// at a stop for good, and carrying on the turns a restart cut short.
#include "internal/server/agent/runs/agents.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

// CarryOn sets this as the resumed turn's note and may add the question that was left open.
const std::string_view kCarryOnNote =
    "The editor restarted while you were working (your last step may not have finished). Check "
    "what your last step did, then carry on with what you were asked.";

// Open cards are expired along with their run, so none is left showing as waiting. All the runs
// share one end time.
void Agents::CancelLeft() {
  const std::string now = textfmt::RFC3339Nano(std::chrono::system_clock::now());
  std::lock_guard lock(Mu);
  for (Run& r : store.Runs) {
    if (!runs::Active(r.status)) continue;
    for (Step& s : r.steps)
      if (Waiting(s.status)) s.To("expired");
    r.To("cancelled");
    r.ended = now;
  }
}

// Does nothing unless the run is paused. Mu is let go while Spec is called, so the run is looked
// up again after each gap.
void Agents::CarryOn(const std::string& id) {
  std::string agent;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r || r->status != "paused") return;
    agent = r->agent;
  }
  // Without a Spec hook this becomes an ordinary error, and the run ends as failed with the reason
  // shown.
  errs::Result<AgentSpec> spec = Spec ? Spec(*S.host, agent)
                                      : errs::Result<AgentSpec>(errs::Error(
                                            agent + " cannot be set up here"));
  if (!spec) {
    {
      std::lock_guard lock(Mu);
      if (Run* r = Find(id)) {
        r->To("failed");
        r->error = "It was paused, and can't carry on: " + spec.error().message();
      }
    }
    Emit(id);
    return;
  }
  const std::string now = textfmt::RFC3339Nano(std::chrono::system_clock::now());
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r) return;
    std::string question;
    // Only the last step before the pause counts. An expired question followed by a pause is
    // quoted in the note; with a text step between them, it is not.
    for (auto s = r->steps.rbegin(); s != r->steps.rend(); ++s) {
      if (s->kind == "pause") continue;
      if (s->status == "expired" &&
          (s->kind == "question" || s->kind == "ask" || s->kind == "plan_review"))
        question = s->text;
      break;
    }
    std::string note(kCarryOnNote);
    if (!question.empty())
      note += " You were waiting for the artist's answer to: " + question + " Ask again.";
    for (Step& s : r->steps)
      if (s.kind == "pause" && s.status == "paused") {
        s.To("resumed");
        s.until = now;
      }
    r->To("running");
    r->error.clear();
    r->ended = std::string(kZeroTime);
    // Set before the task starts, so that the turn finds its note.
    turn& t = TurnOf(id);
    t.resuming = true;
    t.note = std::move(note);
  }
  Emit(id);
  // The spec and id are copied, as this call returns while the task may still run.
  startTask([this, s = *spec, id] { run(s, id, ""); });
}

void Agents::CarryOnAll() {
  std::vector<std::string> paused;
  {
    std::lock_guard lock(Mu);
    std::map<std::string, const Run*> newest;
    std::vector<std::string> order;
    for (const Run& r : store.Runs) {
      // A run without a thread stands alone under its own id.
      const std::string key = r.thread.empty() ? r.id : r.thread;
      if (!newest.contains(key)) order.push_back(key);
      // Later runs overwrite earlier ones: if r1 is paused but r2 of the same thread is done,
      // nothing is carried on.
      newest[key] = &r;
    }
    for (const std::string& key : order)
      if (newest[key]->status == "paused") paused.push_back(newest[key]->id);
  }
  // Called after the lock is released, because CarryOn takes Mu itself; hence the copied ids
  // instead of pointers into the store.
  for (const std::string& id : paused) CarryOn(id);
}

}  // namespace tulvo::runs
