// The engine's proposal calls, each under the engine's lock.
#include "internal/engine/session/engine.h"

namespace tulvo::engine {

// Passes calls on to proposals_ with mu_ held from before the first access until the return value
// is built, so two threads can't be inside it at once through these methods. Arguments taken by
// value are moved on. The lookups by id hand back copies, and a pointer from find is used only
// while the lock is held. KeepFitting is the one method that takes no lock of its own: it joins
// Refit and Keep, which each take theirs.
errs::Result<Proposal> Engine::Begin(const std::string& timeline, const std::string& label,
                                     const std::string& by, const std::string& run,
                                     std::vector<Op> ops, bool draft, const std::string& agent) {
  std::lock_guard lock(mu_);
  return proposals_.begin(timeline, label, by, run, std::move(ops), draft, agent);
}

errs::Result<Proposed> Engine::Propose(const std::string& timeline, ProposeRequest req) {
  std::lock_guard lock(mu_);
  return proposals_.propose(timeline, std::move(req));
}

std::optional<Mint> Engine::NextMint(const std::string& timeline, bool proposing,
                                     const std::string& proposal) {
  std::lock_guard lock(mu_);
  return proposals_.nextMint(timeline, proposing, proposal);
}

void Engine::NameProposal(const std::string& id, const std::string& label) {
  std::lock_guard lock(mu_);
  proposals_.name(id, label);
}

std::vector<Proposal> Engine::Proposals(const std::string& timeline, bool all) {
  std::lock_guard lock(mu_);
  return proposals_.list(timeline, all);
}

std::vector<Proposal> Engine::Drafts(const std::string& timeline) {
  std::lock_guard lock(mu_);
  return proposals_.drafts(timeline);
}

void Engine::ProposalNamed(const std::string& id, const std::string& timeline,
                           const std::string& who) {
  std::lock_guard lock(mu_);
  proposals_.named(id, timeline, who);
}

// The body has to write engine::Proposal for the type, since plain Proposal names this method
// there. The record is copied out under the lock, so the caller holds no pointer into proposals_;
// an unknown id gives nullopt.
std::optional<Proposal> Engine::Proposal(const std::string& id) {
  std::lock_guard lock(mu_);
  if (engine::Proposal* p = proposals_.find(id)) return *p;
  return std::nullopt;
}

std::optional<std::vector<Batch>> Engine::Batches(const std::string& id,
                                                  const std::string& timeline) {
  std::lock_guard lock(mu_);
  // A proposal of another timeline is answered like an unknown id, with nullopt. One that matches
  // but has no batches gives an empty list instead.
  if (engine::Proposal* p = proposals_.find(id); p && p->timeline == timeline) return p->batches;
  return std::nullopt;
}

errs::Result<Result> Engine::Keep(const std::string& id, const std::string& by) {
  std::lock_guard lock(mu_);
  return proposals_.keep(id, by);
}

errs::Status Engine::Truncate(const std::string& id, int64_t n) {
  std::lock_guard lock(mu_);
  return proposals_.truncate(id, n);
}

errs::Status Engine::Discard(const std::string& id, const std::string& by) {
  std::lock_guard lock(mu_);
  return proposals_.discard(id, by);
}

void Engine::AddMedia(const std::string& id, const std::vector<std::string>& sources) {
  std::lock_guard lock(mu_);
  proposals_.addMedia(id, sources);
}

errs::Result<std::vector<Misfit>> Engine::Refit(const std::string& id) {
  std::lock_guard lock(mu_);
  return proposals_.refit(id);
}

errs::Result<KeptFitting> Engine::KeepFitting(const std::string& id, const std::string& by) {
  // The refit has to come first: what it returns becomes the dropped part of the result, and Keep
  // then works on the proposal as the refit left it. An error from either ends the call, so Keep
  // isn't tried after a failed Refit.
  auto dropped = Refit(id);
  if (!dropped) return dropped.error();
  auto kept = Keep(id, by);
  if (!kept) return kept.error();
  return KeptFitting{std::move(*kept), std::move(*dropped)};
}

errs::Result<Proposal> Engine::Fork(const std::string& from, const std::string& label,
                                    const std::string& who, const std::string& run, bool draft,
                                    const std::string& agent) {
  std::lock_guard lock(mu_);
  return proposals_.fork(from, label, who, run, draft, agent);
}

errs::Result<Proposal> Engine::SetBrief(const std::string& id, std::vector<BriefItem> items) {
  std::lock_guard lock(mu_);
  return proposals_.setBrief(id, std::move(items));
}

errs::Result<Proposal> Engine::MarkBrief(const std::string& id,
                                         const std::vector<BriefMark>& marks) {
  std::lock_guard lock(mu_);
  return proposals_.markBrief(id, marks);
}

}  // namespace tulvo::engine
