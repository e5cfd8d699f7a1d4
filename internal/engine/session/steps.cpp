// Landing a step on a timeline: what the edit changed, its label, the
// rate of the first footage, the snapshot before destructive commands and
// the commit with its history and event.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "internal/engine/checks/checks.h"
#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/describe.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/same.h"
#include "internal/engine/session/timeline_store.h"
#include "internal/jsonform/record.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// The commands that can take material out of a timeline, so a commit keeps
// a copy from before them.
bool destructive(const Op& o) {
  return o.ripple || o.op == "lift" || o.op == "extract" || o.op == "delete" ||
         o.op == "overwrite" || o.op == "replace" || o.op == "track_remove" ||
         o.op == "timeline_set";
}

}  // namespace

StepInfo TimelineStore::step::info() const {
  StepInfo i;
  i.rev = rev;
  i.label = label;
  i.by = by;
  i.agent = agent;
  i.time = time;
  (void)readCommands();
  i.ops = ops;
  i.undo = !hasCommands();
  i.yours = yours;
  return i;
}

Effects effects(const Timeline& before, const Timeline& after) {
  Effects e;
  e.duration = Length(after) - Length(before);
  std::optional<int64_t> from;
  auto touch = [&](int64_t at) {
    if (!from || at < *from) from = at;
  };
  // A clip both records hold is unchanged, so only the clips between the
  // records' common first and last runs of held clips are looked at, and of
  // those only the ones the other record does not hold. Clip ids are unique
  // in a record, so a clip's old self is among those too.
  const auto& b = before.clips;
  const auto& a = after.clips;
  const size_t lo = SameHead(b, a);
  const size_t tail = SameTail(b, a, std::min(b.size(), a.size()) - lo);
  const size_t hb = b.size() - tail, ha = a.size() - tail;
  std::unordered_set<const Clip*> inBefore, inAfter;
  for (size_t i = lo; i < hb; ++i) inBefore.insert(&b[i]);
  for (size_t i = lo; i < ha; ++i) inAfter.insert(&a[i]);
  std::unordered_map<std::string_view, const Clip*> was, is;
  for (size_t i = lo; i < hb; ++i)
    if (!inAfter.contains(&b[i])) was.try_emplace(b[i].id, &b[i]);
  for (size_t i = lo; i < ha; ++i)
    if (!inBefore.contains(&a[i])) is.try_emplace(a[i].id, &a[i]);
  for (size_t i = lo; i < ha; ++i) {
    const Clip& c = a[i];
    if (inBefore.contains(&c)) continue;
    auto it = was.find(c.id);
    if (it == was.end()) {
      e.added.push_back(c.id);
      touch(c.at);
      continue;
    }
    const Clip& old = *it->second;
    if (sameClip(old, c)) continue;
    Clip placed = old;
    placed.at = c.at;
    (sameClip(placed, c) ? e.moved : e.changed).push_back(c.id);
    touch(std::min(old.at, c.at));
  }
  for (size_t i = lo; i < hb; ++i)
    if (const Clip& c = b[i]; !inAfter.contains(&c) && !is.contains(c.id)) {
      e.removed.push_back(c.id);
      touch(c.at);
    }
  e.from = from.value_or(0);
  effectsBesideClips(before, after, e);
  return e;
}

void effectsBesideClips(const Timeline& before, const Timeline& after, Effects& e) {
  e.markers =
      static_cast<int64_t>(after.markers.size()) - static_cast<int64_t>(before.markers.size());
  e.tracks_changed = before.tracks.size() != after.tracks.size();
  for (size_t i = 0; !e.tracks_changed && i < before.tracks.size(); ++i)
    e.tracks_changed = !(before.tracks[i] == after.tracks[i]);
}

const Checked& TimelineStore::checksOf(state& st) const {
  if (!st.checked || !st.checked->ranWith(record_.sources()))
    st.checked.emplace(record_.sources(), st.cur);
  else if (st.checked->of() != st.cur)
    st.checked->take(st.checked->to(record_.sources(), st.cur));
  return *st.checked;
}

engine::Checks TimelineStore::checksTo(state& st, const Record& next, bool keep) const {
  const Checked& now = checksOf(st);
  Checked::Delta d = now.to(record_.sources(), next);
  engine::Checks out = now.compare(d);
  if (keep) st.checked->take(std::move(d));
  return out;
}

std::vector<StepInfo> TimelineStore::since(const std::string& id, state& st, int64_t base) {
  readSteps(id, st);
  std::vector<StepInfo> out;
  for (const Step& s : st.log) {
    if (s->rev <= base) continue;
    if (errs::Status r = s->readCommands(); !r)
      folder_.setAside(fmt::format(
          "The commands of revision {} in history/{}/index.json can't be read ({}): the step is "
          "listed without them",
          s->rev, id, r.error().message()));
    out.push_back(s->info());
  }
  return out;
}

std::string TimelineStore::labelOf(const std::vector<Op>& ops, const Timeline& t,
                                   const std::string& label) const {
  if (!label.empty() || ops.empty()) return label;
  std::string out = Describe(t, record_.sources(), ops[0]);
  if (ops.size() >= 2) out += fmt::format(" and {} more", ops.size() - 1);
  return out;
}

namespace {

// Every source a clip shows: its own and its multicam angles'.
template <class F>
void eachSource(const Clip& c, F&& f) {
  f(c.src);
  for (const Angle& a : c.angles) f(a.src);
}

}  // namespace

bool TimelineStore::reaches(const Timeline& t, const std::string& target,
                            std::unordered_set<std::string>& seen) const {
  bool found = false;
  for (const Clip& c : t.clips)
    eachSource(c, [&](const std::string& src) {
      const Source* s = record_.sources().find(src);
      if (found || !s || s->compound.empty()) return;
      if (s->compound == target) found = true;
      if (found || !seen.insert(s->compound).second) return;
      auto it = tls_.find(s->compound);
      found = it != tls_.end() && reaches(*it->second->cur, target, seen);
    });
  return found;
}

std::string TimelineStore::refuseCompound(const std::string& id, const std::vector<Op>& ops) const {
  // The sources a batch brings in: a command's own, the clips it pastes and
  // the angles of a multicam clip.
  std::vector<std::string> brought;
  for (const Op& o : ops) {
    brought.push_back(o.src);
    for (const Clip& c : o.items)
      eachSource(c, [&](const std::string& src) { brought.push_back(src); });
    for (const Angle& a : o.angles) brought.push_back(a.src);
  }
  for (const std::string& src : brought) {
    const Source* s = record_.sources().find(src);
    if (!s || s->compound.empty()) continue;
    if (s->compound == id) return "a timeline can't hold itself";
    auto it = tls_.find(s->compound);
    std::unordered_set<std::string> seen;
    if (it != tls_.end() && reaches(*it->second->cur, id, seen))
      return "that timeline already holds this one";
  }
  return "";
}

std::optional<Op> TimelineStore::rateOfFootage(const Timeline& before,
                                               const Timeline& after) const {
  if (!record_.project()->fps_from_footage) return std::nullopt;
  auto footage = [&](const Clip& c) -> const Source* {
    const Source* s = record_.sources().find(c.src);
    if (!s || s->media.empty() || s->still || !s->compound.empty() || s->fps <= 0) return nullptr;
    return s;
  };
  for (const Clip& c : before.clips)
    if (footage(c)) return std::nullopt;
  std::optional<double> rate;
  for (const Clip& c : after.clips) {
    const Source* s = footage(c);
    if (!s) continue;
    if (!rate)
      rate = s->fps;
    else if (std::abs(s->fps - *rate) > 0.001)
      return std::nullopt;
  }
  if (!rate || std::abs(*rate - after.fps) < 0.001) return std::nullopt;
  Op o;
  o.op = "timeline_set";
  o.fps = *rate;
  return o;
}

errs::Result<Result> TimelineStore::land(const std::string& id, state& st, Timeline applied,
                                         int64_t yours, Request req) {
  Result r;
  r.revision = st.rev;
  r.dry_run = req.dry_run;
  // Named from the commands as asked, before the rate's joins them.
  const std::string label = req.dry_run ? "" : labelOf(req.ops, *st.cur, req.label);
  std::vector<Op> ops = std::move(req.ops);
  if (std::optional<Op> rate = rateOfFootage(*st.cur, applied)) {
    Applied again = engine::Apply(record_.sources(), applied, {*rate});
    if (again) {
      applied = std::move(again.timeline());
      ops.push_back(std::move(*rate));
    }
  }
  r.status = Outcome::ok;
  r.effects = effects(*st.cur, applied);
  auto next = std::make_shared<Timeline>(std::move(applied));
  r.checks = checksTo(st, next, !req.dry_run);
  if (!req.dry_run) {
    step s;
    s.label = label;
    s.by = req.by.empty() ? "you" : req.by;
    s.agent = req.agent;
    s.ops = std::move(ops);
    s.yours = yours;
    auto compact = commit(id, st, next, std::move(s));
    if (!compact) return compact.error();
    r.timeline_json = std::move(*compact);
  } else {
    // A dry run's record shares all but what it wrote with the one last
    // encoded, so its answer copies their bytes too; nothing is written, so
    // it needs no laid-out form and the bytes kept stay the current's.
    r.timeline_json = st.written.compact(next);
  }
  r.timeline = std::move(next);
  r.new_revision = st.rev;
  return r;
}

void TimelineStore::unhold(state& st, const std::vector<Step>& gone) {
  for (const Step& s : gone) {
    if (!s->before && !s->after) continue;
    // The step itself stays as it is: a commit still in flight goes back to
    // the lists that hold it.
    auto at = std::find(st.log.rbegin(), st.log.rend(), s);
    if (at == st.log.rend()) continue;
    auto entry = std::make_shared<step>(*s);
    entry->before.reset();
    entry->after.reset();
    entry->beforeFile.clear();
    entry->afterFile.clear();
    entry->indexed = {};
    *at = std::move(entry);
  }
}

errs::Result<std::shared_ptr<const std::string>> TimelineStore::commit(
    const std::string& id, state& st, std::shared_ptr<Timeline> next, step s) {
  readSteps(id, st);
  for (const Op& o : s.ops)
    if (destructive(o)) {
      snapshot(id, st.rev, *st.cur, s.label, s.by);
      break;
    }
  before was = beforeOf(st);
  const auto now = std::chrono::system_clock::now();
  next->updated = textfmt::RFC3339(now);
  std::vector<Step> gone(st.redo.begin(), st.redo.end());
  st.redo.clear();
  ++st.rev;
  s.rev = st.rev;
  s.time = textfmt::RFC3339Nano(now);
  s.before = st.cur;
  s.after = next;
  auto made = std::make_shared<const step>(std::move(s));
  st.undo.push_back(made);
  for (; st.undo.size() > kUndoSteps; st.undo.pop_front()) gone.push_back(st.undo.front());
  st.log.push_back(made);
  while (st.log.size() > kLogSteps) st.log.pop_front();
  unhold(st, gone);
  st.cur = next;
  // Encoded once for the state file, the timeline file and the answer.
  const Encoded encoded = st.written.encode(st.cur);
  Event e;
  e.type = "timeline";
  e.timeline = id;
  e.rev = st.rev;
  e.by = made->by;
  e.label = made->label;
  if (errs::Status w = saveStep(id, st, std::move(was), false, *made, encoded, e); !w)
    return w.error();
  if (moves_) moves_->movedOn(id);
  return encoded.compact;
}

}  // namespace tulvo::engine
