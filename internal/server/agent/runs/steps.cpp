// The steps the editor writes on a run, and the accounting of the agent's
// tool calls that keeps its turn alive and reminds it of the rules.
#include "internal/jsonform/bounded.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

// The common path for editor-written steps: append, record the index for the next event, refresh
// the turn's sign of life, then publish at once rather than coalesced. An unknown run drops the
// step silently.
void Agents::addStep(const std::string& id, Step step) {
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r) return;
    r->steps.push_back(std::move(step));
    wrote(id, r->steps.size() - 1);
    if (auto t = turns_.find(id); t != turns_.end())
      t->second->heard = std::chrono::steady_clock::now();
  }
  // Outside the block because publish locks Mu itself.
  Emit(id);
}

void Agents::StepAs(const std::string& id, const std::string& tool, const std::string& text,
                    const std::string& image, const std::string& status) {
  addStep(id, Step{.kind = "tool",
                   .tool = tool,
                   .text = text,
                   .status = status,
                   .time = textfmt::NowRFC3339Nano(),
                   .image = image});
}

void Agents::AddStep(const std::string& id, const std::string& tool, const std::string& text,
                     const std::string& image) {
  StepAs(id, tool, text, image, "done");
}

void Agents::StepFailed(const std::string& id, const std::string& tool, const std::string& text,
                        const std::string& why) {
  addStep(id, Step{.kind = "tool",
                   .tool = tool,
                   .text = text,
                   .status = "failed",
                   .time = textfmt::NowRFC3339Nano(),
                   .note = why});
}

// Asks for each thing once per run: a second call with the same what adds nothing, even if why or
// note differ. The step stores what in its tool field, which is what the check compares.
void Agents::Need(const std::string& id, const std::string& what, const std::string& why,
                  const std::string& note) {
  if (id.empty()) return;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r) return;
    for (const Step& s : r->steps)
      if (s.kind == "need" && s.tool == what) return;
  }
  addStep(id, Step{.kind = "need",
                   .tool = what,
                   .text = why,
                   .time = textfmt::NowRFC3339Nano(),
                   .note = note});
}

int64_t Agents::Steps(const std::string& id) {
  std::lock_guard lock(Mu);
  Run* r = Find(id);
  return r ? int64_t(r->steps.size()) : 0;
}

// Counts a tool call as in progress until the returned function runs, and stalls never ends a turn
// while the count is above 0. The caller must run that function exactly once: skipping it keeps
// the turn from ever stalling, and running it twice takes the count too low.
std::function<void()> Agents::Calling(const std::string& id) {
  std::lock_guard lock(Mu);
  auto t = turns_.find(id);
  // Without a live turn there is nothing to count, but the caller still gets a function it can
  // call.
  if (id.empty() || t == turns_.end()) return [] {};
  t->second->calls++;
  t->second->heard = std::chrono::steady_clock::now();
  // The record itself, kept alive: the call may end after the turn did.
  std::shared_ptr<turn> live = t->second;
  return [this, live] {
    std::lock_guard lock(Mu);
    live->calls--;
    live->heard = std::chrono::steady_clock::now();
  };
}

// Says whether this tool call should carry the reminder of the rules, and counts the call either
// way, so ask once per call.
bool Agents::RuleDue(const std::string& id, const std::string& tool, const std::string& raw) {
  if (id.empty()) return false;
  std::string name;
  // Input that isn't a JSON object with a string name leaves name empty; the call is still
  // counted.
  if (auto in = jsonform::parse(raw); in && in->is_object())
    if (auto n = in->find("name"); n != in->end() && n->is_string()) name = n->get<std::string>();
  std::lock_guard lock(Mu);
  Run* r = Find(id);
  if (!r) return false;
  const int64_t calls = ++r->ToolCalls;
  // A keep, or an edit that gives a name, is due every time; other calls are due at the run's
  // 15th, 30th and so on. Those early reminders don't restart the count.
  return tool == "keep" || (tool == "edit" && !name.empty()) || calls % 15 == 0;
}

}  // namespace tulvo::runs
