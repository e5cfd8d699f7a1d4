// What an agent is told of its thread at the start of a turn: what became of
// its earlier proposals, and the conversation replayed when it lost it.
#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so a cut just before one would split a
// character.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// At most n bytes of the text, cut back to a character boundary.
std::string headOf(std::string_view text, size_t n) {
  if (text.size() <= n) return std::string(text);
  while (n > 0 && continuation(static_cast<unsigned char>(text[n]))) --n;
  return std::string(text.substr(0, n));
}

// At most the last n bytes, their start moved forward to a boundary.
std::string tailOf(std::string_view text, size_t n) {
  if (text.size() <= n) return std::string(text);
  // Moving forward keeps the result within n bytes, at the cost of the character that the cut
  // would split.
  size_t from = text.size() - n;
  while (from < text.size() && continuation(static_cast<unsigned char>(text[from]))) ++from;
  return std::string(text.substr(from));
}

std::string fate(const engine::Proposal& p) {
  if (p.status == "kept") return "it is on the timeline now";
  if (p.status == "stale") {
    std::vector<std::string> why;
    for (const std::string* s : {&p.error, &p.hint})
      if (!s->empty()) why.push_back(*s);
    return fmt::format("it no longer fits the timeline, which the artist changed since ({})",
                       fmt::join(why, "; "));
  }
  if (p.status == "undone") return "the artist undid it; none of it is on the timeline now";
  if (p.status == "discarded") return "the artist discarded it; none of it is on the timeline";
  // Any status not matched above is reported as open.
  return "it is still open";
}

}  // namespace

// Collects ids and the timeline under Mu, then asks the engine after the lock is released. The
// values are copied because r points into state that Mu guards.
std::string Agents::Outcomes(const std::string& id) {
  std::vector<std::string> ids;
  std::string timeline;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r) return "";
    timeline = r->timeline;
    const std::string thread = r->thread;
    // Several runs may carry the same proposal; it is listed once, at its first place in store
    // order. The current run is left out.
    for (const Run& o : store.Runs)
      if (o.thread == thread && o.id != id && !o.proposal.empty() &&
          std::find(ids.begin(), ids.end(), o.proposal) == ids.end())
        ids.push_back(o.proposal);
  }
  auto e = S.Engine();
  if (!e) return "";
  std::vector<std::string> lines;
  for (const std::string& pid : ids)
    if (auto p = e->Proposal(pid))
      lines.push_back(fmt::format("Your proposal “{}”: {}.", p->label, fate(*p)));
  // With no outcome to report, the revision line is left out too and the result is an empty
  // string.
  if (!lines.empty())
    if (auto live = e->Get(timeline))
      lines.push_back(fmt::format(
          "The timeline is at revision {}; read it again before you rely on what you saw.",
          live->rev));
  return fmt::format("{}", fmt::join(lines, "\n"));
}

Agents::said_t Agents::said(const std::string& id) {
  std::lock_guard lock(Mu);
  said_t out;
  out.text = "Earlier in this conversation (the editor restarted since):\n";
  Run* r = Find(id);
  if (!r) return out;
  for (const Run& o : store.Runs) {
    if (o.thread != r->thread || o.id == id) continue;
    out.text += fmt::format("\nThe artist asked: {}\n", o.prompt);
    std::string answer;
    // Searching from the end takes the run's last text step as its answer; earlier text is not
    // replayed.
    for (auto s = o.steps.rbegin(); s != o.steps.rend(); ++s)
      if (s->kind == "text") {
        answer = s->text;
        break;
      }
    if (answer.size() > 1500) answer = headOf(answer, 1500) + "…";
    answer = textfmt::TrimSpace(answer);
    if (!answer.empty()) out.text += fmt::format("You answered: {}\n", answer);
    // Later runs overwrite earlier ones, so the last proposal in store order wins.
    if (!o.proposal.empty()) out.proposal = o.proposal;
  }
  if (out.proposal.empty()) out.proposal = r->proposal;
  // The oldest text goes first, including the opening sentence. The ellipsis comes on top of the
  // 8000 bytes.
  if (out.text.size() > 8000) out.text = "…" + tailOf(out.text, 8000);
  return out;
}

std::string Agents::Transcript(const std::string& id) {
  said_t s = said(id);
  auto e = S.Engine();
  if (!e || s.proposal.empty()) return s.text;
  auto p = e->Proposal(s.proposal);
  if (!p || p->brief.empty()) return s.text;
  // Added after said has applied its cap, so a long conversation cannot push the brief out.
  s.text +=
      "\n\nThe brief written down for this work (inspect what=brief says what of it is met):";
  int n = 0;
  for (const auto& item : p->brief) s.text += fmt::format("\n{}. {}", ++n, headOf(item.text, 300));
  return s.text;
}

}  // namespace tulvo::runs
