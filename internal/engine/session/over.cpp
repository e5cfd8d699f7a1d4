// The artist's edits, undo and redo on a timeline with an open proposal:
// each lands on the timeline or goes into the proposal.
#include <fmt/format.h>

#include <algorithm>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/same.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

// Runs the edit on the proposal's view and on the live timeline. When the proposal laid over the
// edited live timeline gives the same cut as the edited view, the edit lands live; otherwise its
// ops join the end of the proposal. Requests outside this go to Apply.
errs::Result<Proposed> Engine::ApplyOver(const std::string& timeline, const std::string& pid,
                                         Request req) {
  std::unique_lock lock(mu_);
  TimelineStore::state* st = timelines_.live(timeline);
  if (!st) return ErrNoTimeline();
  engine::Proposal* p = proposals_.find(pid);
  // Dry runs, empty requests, expectations and compound refusals are left to Apply, and so is a
  // base revision other than the current one: base 1 on a timeline at 2 comes back stale. A base
  // of 0 without exact claims no revision.
  const bool over = p && p->timeline == timeline && p->after && p->status == "open" &&
                    !req.dry_run && !req.ops.empty() && req.expect.empty() &&
                    ((req.base_revision == 0 && !req.exact) || req.base_revision == st->rev) &&
                    timelines_.refuseCompound(timeline, req.ops).empty();
  if (!over) {
    // Apply is called without mu_ held, as in RemoveMedia, and from here on st and p must not be
    // used.
    lock.unlock();
    auto applied = Apply(timeline, std::move(req));
    if (!applied) return applied.error();
    return Proposed{std::move(*applied), Proposal(pid)};
  }
  for (Op& o : req.ops)
    if (o.op == "marker" && o.by.empty()) o.by = req.by.empty() ? "you" : req.by;
  // A copy, since relay lays the proposal anew below, and effects and compare need the view from
  // before the edit.
  const Timeline view = *p->after;
  Proposed out;
  engine::Result& r = out.result;
  r.revision = st->rev;
  Applied onView = applyThrough(record_.sources(), view, req.ops,
                                proposals_.baseMint(timeline, {st->cur.get(), &view}));
  if (!onView) {
    const EditError& e = onView.error();
    r.status = Outcome::error;
    r.error = e.message();
    r.hint = e.Hint;
    if (e.Index >= 0) r.op_index = e.Index;
    out.proposal = *p;
    return out;
  }
  // A failure here is no error for the caller: an op on a clip that exists in the proposal alone
  // fails on the live timeline, and the edit goes on to join the proposal.
  Applied onLive = applyThrough(record_.sources(), *st->cur, req.ops,
                                proposals_.baseMint(timeline, {st->cur.get(), &view}));
  if (onLive) {
    ProposalTable::laid l = proposals_.lay(*p, onLive.timeline());
    if (l.timeline && sameCut(*l.timeline, onView.timeline())) {
      auto landed = timelines_.land(timeline, *st, std::move(onLive.timeline()), 0, std::move(req));
      if (!landed) return landed.error();
      r = std::move(*landed);
      r.into = "timeline";
      out.proposal = *p;
      return out;
    }
  }
  // Checked after the live try, so that an edit which leaves the draft alone still lands on the
  // timeline.
  if (p->draft) {
    r.status = Outcome::error;
    r.error = "Tulvo Edit is changing this right now. Try again when this step lands.";
    r.refused = "drafting";
    out.proposal = *p;
    return out;
  }
  const std::string label = timelines_.labelOf(req.ops, view, req.label);
  const std::string by = req.by.empty() ? "you" : req.by;
  const std::string at = textfmt::NowRFC3339Nano();
  const auto n = static_cast<int64_t>(req.ops.size());
  // ops and batches grow together: the batch holds how many ops are its own, and takeOut cuts them
  // out by that span. It also keeps the live revision, by which undo tells which came later.
  p->ops.insert(p->ops.end(), req.ops.begin(), req.ops.end());
  p->batches.push_back(Batch{n, label, by, at, st->rev});
  p->steps.push_back(label);
  p->undone.clear();
  p->updated = at;
  proposals_.relay(*p);
  proposals_.save(*p);
  proposals_.announce(*p, by, label);
  r.status = Outcome::ok;
  r.new_revision = st->rev;
  r.into = "proposal";
  r.timeline = st->cur;
  r.timeline_json = st->written.compact(st->cur);
  if (p->after) {
    r.effects = effects(view, *p->after);
    r.checks = compare(Check(record_.sources(), view), Check(record_.sources(), *p->after));
  }
  out.proposal = *p;
  return out;
}

errs::Result<Proposed> Engine::UndoOver(const std::string& timeline, const std::string& pid,
                                        const std::string& who) {
  return travelOver(timeline, pid, who, true);
}

errs::Result<Proposed> Engine::RedoOver(const std::string& timeline, const std::string& pid,
                                        const std::string& who) {
  return travelOver(timeline, pid, who, false);
}

// takeOut and putBack work under the lock and answer nullopt when the travel belongs to the live
// timeline; plainTravel then runs after the block, since Undo and Redo are called without mu_.
errs::Result<Proposed> Engine::travelOver(const std::string& timeline, const std::string& pid,
                                          const std::string& who, bool back) {
  {
    std::lock_guard lock(mu_);
    TimelineStore::state* st = timelines_.live(timeline);
    engine::Proposal* p = proposals_.find(pid);
    if (st && p && p->timeline == timeline && IsLive(p->status)) {
      // Needed before takeOut and putBack, which read st.undo and st.log.
      timelines_.readSteps(timeline, *st);
      std::optional<engine::Result> r = back ? takeOut(*st, *p, who) : putBack(*st, *p, who);
      if (r) return Proposed{std::move(*r), *p};
    }
  }
  return plainTravel(timeline, who, back, pid);
}

errs::Result<Proposed> Engine::plainTravel(const std::string& timeline, const std::string& who,
                                           bool back, const std::string& pid) {
  auto r = back ? Undo(timeline, who) : Redo(timeline, who);
  if (!r) return r.error();
  if (r->status == Outcome::ok) r->into = "timeline";
  return Proposed{std::move(*r), Proposal(pid)};
}

// Takes the newest batch by "you" out of the proposal, even with agent batches after it, and keeps
// it in undone for putBack. A trial on scratch comes first, so a refusal leaves p as it was. Equal
// revisions count for the batch: one that joined at revision 3 came after live step 3.
std::optional<Result> Engine::takeOut(TimelineStore::state& st, engine::Proposal& p,
                                      const std::string& who) {
  const std::vector<span> all = p.spans();
  const span* last = nullptr;
  for (const span& s : all)
    if (s.batch.by == "you") last = &s;
  if (!last) return std::nullopt;
  // The live step is the newer one when it came at a later revision than
  // the batch joined at.
  if (!st.undo.empty() && st.undo.back()->rev > last->batch.rev) return std::nullopt;
  const span s = *last;
  engine::Proposal scratch;
  scratch.ops = p.ops;
  scratch.ops.erase(scratch.ops.begin() + static_cast<std::ptrdiff_t>(s.from),
                    scratch.ops.begin() + static_cast<std::ptrdiff_t>(s.to));
  scratch.mintOf(p);
  engine::Result r;
  r.revision = st.rev;
  if (!proposals_.lay(scratch, *st.cur).timeline) {
    r.status = Outcome::error;
    r.refused = "built_on";
    r.error = "The agent built on this edit since. Keep or discard its proposal to undo it.";
    return r;
  }
  std::vector<Op> taken(p.ops.begin() + static_cast<std::ptrdiff_t>(s.from),
                        p.ops.begin() + static_cast<std::ptrdiff_t>(s.to));
  p.ops = std::move(scratch.ops);
  if (s.index >= 0) p.batches.erase(p.batches.begin() + s.index);
  if (auto it = std::find(p.steps.begin(), p.steps.end(), s.batch.label); it != p.steps.end())
    p.steps.erase(it);
  const std::string at = textfmt::NowRFC3339Nano();
  p.undone.push_back(Undone{s.batch, std::move(taken), at, st.rev});
  p.updated = at;
  proposals_.relay(p);
  proposals_.save(p);
  proposals_.announce(p, who.empty() ? "you" : who, "Undo " + s.batch.label);
  r.status = Outcome::ok;
  r.new_revision = st.rev;
  r.into = "proposal";
  r.timeline = st.cur;
  return r;
}

// The reverse of takeOut, for the batch taken out last. A live step with a later revision than
// that undo sends the redo to the live timeline.
std::optional<Result> Engine::putBack(TimelineStore::state& st, engine::Proposal& p,
                                      const std::string& who) {
  if (p.undone.empty() || p.status != "open") return std::nullopt;
  const Undone entry = p.undone.back();
  if (!st.log.empty() && st.log.back()->rev > entry.rev) return std::nullopt;
  engine::Proposal scratch;
  scratch.ops = p.ops;
  scratch.ops.insert(scratch.ops.end(), entry.ops.begin(), entry.ops.end());
  scratch.mintOf(p);
  if (!proposals_.lay(scratch, *st.cur).timeline) {
    // The batch no longer fits: its entry is dropped, and the redo goes to the live timeline.
    p.undone.pop_back();
    return std::nullopt;
  }
  const std::string at = textfmt::NowRFC3339Nano();
  p.ops = std::move(scratch.ops);
  // The batch joins again at the current live revision, so that a following undo takes it before
  // the live steps made up to now.
  if (!entry.ops.empty())
    p.batches.push_back(Batch{static_cast<int64_t>(entry.ops.size()), entry.batch.label,
                              entry.batch.by, at, st.rev});
  p.steps.push_back(entry.batch.label);
  p.undone.pop_back();
  p.updated = at;
  proposals_.relay(p);
  proposals_.save(p);
  proposals_.announce(p, who.empty() ? "you" : who, "Redo " + entry.batch.label);
  engine::Result r;
  r.status = Outcome::ok;
  r.revision = r.new_revision = st.rev;
  r.into = "proposal";
  r.timeline = st.cur;
  return r;
}

}  // namespace tulvo::engine
