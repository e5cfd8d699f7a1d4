// Removing media with every clip that uses it, one history step on each
// timeline, and putting it back. The steps go through Apply one timeline at
// a time, so other edits may land between them: a step is undone only
// while it is still its timeline's newest, and under one hold of the lock
// from the check to the undo.
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"

namespace tulvo::engine {
namespace {

// The deletions of one timeline: the using clips on the ripple track
// first, closing their gaps (and taking their linked partners with them),
// then the others, leaving gaps.
std::vector<Op> deletionsOf(const std::vector<const Clip*>& clips, const std::string& ripple) {
  std::vector<std::string> close;
  std::vector<std::string> leave;
  std::unordered_set<std::string> links;
  for (const Clip* c : clips)
    if (!ripple.empty() && c->track == ripple) {
      close.push_back(c->id);
      if (!c->link.empty()) links.insert(c->link);
    }
  for (const Clip* c : clips)
    if ((ripple.empty() || c->track != ripple) && (c->link.empty() || !links.contains(c->link)))
      leave.push_back(c->id);
  std::vector<Op> ops;
  if (!close.empty()) ops.push_back(Op{.op = "delete", .clips = std::move(close), .ripple = true});
  if (!leave.empty()) ops.push_back(Op{.op = "delete", .clips = std::move(leave)});
  return ops;
}

// An answer that is no success, as an error.
errs::Status refusalOf(const errs::Result<Result>& r) {
  if (!r) return r.error();
  if (r->status != Outcome::ok) return errs::Hinted(errs::Error(r->error), r->hint);
  return {};
}

// The error, with the timelines where the removal could not be undone.
errs::Error withLeft(const errs::Error& why, const std::vector<std::string>& left) {
  if (left.empty()) return why;
  std::string said = why.message() + "; the clips stay deleted on ";
  for (size_t i = 0; i < left.size(); ++i) said += (i ? "; " : "") + left[i];
  return errs::Hinted(errs::Error(why.kind(), said), why.hint());
}

}  // namespace

std::map<std::string, int64_t> Engine::MediaUse(const std::vector<std::string>& ids) {
  std::lock_guard lock(mu_);
  std::map<std::string, int64_t> out;
  for (const clipsOf& used : clipsUsing(ids))
    out[used.timeline] = static_cast<int64_t>(used.clips.size());
  return out;
}

errs::Result<std::map<std::string, int64_t>> Engine::RemoveMedia(
    const std::vector<std::string>& ids, const std::string& ripple, const std::string& label) {
  std::vector<clipsOf> uses;
  {
    std::lock_guard lock(mu_);
    uses = clipsUsing(ids);
  }
  auto requestOf = [&](const clipsOf& used, bool dry) {
    Request r;
    r.label = label;
    r.by = "you";
    r.dry_run = dry;
    r.ops = deletionsOf(used.clips, ripple);
    return r;
  };
  // Every timeline's deletions are tried before any is made.
  for (const clipsOf& used : uses)
    if (errs::Status st = refusalOf(Apply(used.timeline, requestOf(used, true))); !st)
      return st.error();

  std::map<std::string, int64_t> steps;
  std::map<std::string, int64_t> counts;
  for (const clipsOf& used : uses) {
    errs::Result<Result> r = Apply(used.timeline, requestOf(used, false));
    if (errs::Status st = refusalOf(r); !st) {
      std::lock_guard lock(mu_);
      return withLeft(st.error(), undoRemoval(steps).second);
    }
    steps[used.timeline] = r->new_revision;
    counts[used.timeline] = static_cast<int64_t>(used.clips.size());
  }

  std::lock_guard lock(mu_);
  // A clip that uses one of the sources may have landed since they were
  // looked for: the sources stay then, and so do their clips.
  auto taken = removeSources(ids);
  if (!taken) return withLeft(taken.error(), undoRemoval(steps).second);
  for (const std::string& id : *taken) removed_.at(id).steps = steps;
  return counts;
}

errs::Result<std::vector<std::string>> Engine::RestoreMedia(const std::vector<std::string>& ids) {
  std::lock_guard lock(mu_);
  std::map<std::string, int64_t> steps;
  for (const std::string& id : ids)
    if (auto it = removed_.find(id); it != removed_.end())
      for (const auto& [timeline, rev] : it->second.steps) steps[timeline] = rev;
  if (errs::Status st = restoreSources(ids); !st) return st.error();
  return undoRemoval(steps).first;
}

std::pair<std::vector<std::string>, std::vector<std::string>> Engine::undoRemoval(
    const std::map<std::string, int64_t>& steps) {
  std::vector<std::string> undone;
  std::vector<std::string> left;
  std::unordered_set<std::string> live;
  for (const auto& record : timelines_.all()) {
    const std::string& id = record->id;
    live.insert(id);
    auto step = steps.find(id);
    if (step == steps.end()) continue;
    if (timelines_.live(id)->rev != step->second) {
      left.push_back(timelines_.said(id) + ": it was edited since");
      continue;
    }
    errs::Result<Result> r = timelines_.travel(id, "you", true);
    if (errs::Status st = refusalOf(r); !st)
      left.push_back(timelines_.said(id) + ": " + st.error().message());
    else
      undone.push_back(id);
  }
  for (const auto& [id, rev] : steps)
    if (!live.contains(id)) left.push_back(fmt::format("timeline {}: it was deleted since", id));
  return {std::move(undone), std::move(left)};
}

std::vector<std::string> Engine::Order() {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& record : timelines_.all()) out.push_back(record->id);
  return out;
}

int64_t Engine::Rev(const std::string& id) {
  std::lock_guard lock(mu_);
  const TimelineStore::state* st = timelines_.live(id);
  return st ? st->rev : 0;
}

}  // namespace tulvo::engine
