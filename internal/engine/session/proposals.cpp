// The proposal table of an engine: beginning, adding to, keeping, cutting
// back and discarding proposals, their files, and laying them again when
// the live timeline moves on.
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <set>
#include <type_traits>

#include "internal/engine/eval/filters.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/session/files.h"
#include "internal/engine/session/proposal_table.h"
#include "internal/engine/session/reach.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

constexpr const char* kStale = "The timeline changed under it, so it no longer fits";

void idsOf(const Timeline& t, std::set<std::string>& out) {
  eachID(t, [&](const std::string& id) { out.insert(id); });
}

// The ids the record holds and the base lacks, sorted.
std::vector<std::string> madeOver(const Timeline& t, const Timeline& base) {
  std::set<std::string> is, was;
  idsOf(t, is);
  idsOf(base, was);
  std::vector<std::string> out;
  std::set_difference(is.begin(), is.end(), was.begin(), was.end(), std::back_inserter(out));
  return out;
}

// Whether the two records hold the same clips, slot for slot.
bool sameClips(const Timeline& a, const Timeline& b) {
  return a.clips.size() == b.clips.size() && SameHead(a.clips, b.clips) == a.clips.size();
}

// Whether the checks of the two records run on the same things.
bool sameForChecks(const Timeline& a, const Timeline& b) {
  return a.fps == b.fps && a.w == b.w && a.h == b.h && a.tracks == b.tracks && sameClips(a, b);
}

// Newest created first; ids break ties so the order is the same each time.
void newestFirst(std::vector<Proposal>& list) {
  std::sort(list.begin(), list.end(), [](const Proposal& a, const Proposal& b) {
    return a.created != b.created ? a.created > b.created : a.id > b.id;
  });
}

}  // namespace

ProposalTable::ProposalTable(TimelineStore& timelines, const ProjectRecord& record, Folder& folder,
                             Emit emit)
    : timelines_(timelines), record_(record), folder_(folder), emit_(std::move(emit)) {}

Proposal* ProposalTable::find(const std::string& id) {
  auto it = props_.find(id);
  return it == props_.end() ? nullptr : &it->second;
}

std::string ProposalTable::newID() const {
  // A file passed over at open, or one that can't be read, keeps its id.
  for (size_t n = props_.size() + 1;; ++n) {
    std::string id = fmt::format("p{}", n);
    if (props_.contains(id) || files::exists(file("proposals/" + id + ".json"))) continue;
    return id;
  }
}

void ProposalTable::announce(const engine::Proposal& p, const std::string& by,
                             const std::string& label) {
  Event e;
  e.type = "proposal";
  e.proposal = p.id;
  e.timeline = p.timeline;
  e.by = by;
  e.label = label;
  emit_(e);
}

std::shared_ptr<const std::string> ProposalTable::encode(const engine::Proposal& p,
                                                         TimelineStore::state* st, bool sameOps) {
  if (!IsLive(p.status)) {
    // Written for the last time, or seldom again.
    written_.erase(p.id);
    return std::make_shared<const std::string>(jsonform::toJSON(p));
  }
  return encodeOver(p, st, sameOps, written_[p.id]);
}

std::shared_ptr<const std::string> ProposalTable::encodeOver(const engine::Proposal& p,
                                                             const TimelineStore::state* st,
                                                             bool sameOps, written& kept) {
  // The buffer of its last write, once that write is done with it.
  auto out = kept.file.use_count() == 1 ? std::move(kept.file) : std::make_shared<std::string>();
  out->clear();
  jsonform::Writer w(*out);
  jsonform::writeRecordWith(w, p, [&](jsonform::Writer& o, const auto& m) {
    using M = std::decay_t<decltype(m)>;
    if constexpr (std::is_same_v<M, std::optional<Timeline>>) {
      if (!m) {
        kept.after = {};
        return jsonform::write(o, m);
      }
      // The laid timeline shares most of its clips with its last write,
      // and the rest mostly with the live record last encoded: the bytes of
      // both are copied rather than written again. The copy keeps its clips
      // from being written in place while their bytes are kept.
      o.raw(kept.after.compactKept(std::make_shared<const Timeline>(*m),
                                   st ? &st->written : nullptr));
    } else if constexpr (std::is_same_v<M, std::vector<Op>>) {
      // Commands change only by an action that saves the proposal itself;
      // a commit moving it on leaves them as that save wrote them.
      if (!sameOps || kept.opsBytes.empty()) {
        kept.opsBytes.clear();
        jsonform::Writer own(kept.opsBytes);
        jsonform::write(own, m);
      }
      o.raw(kept.opsBytes);
    } else {
      jsonform::write(o, m);
    }
  });
  kept.file = out;
  return out;
}

void ProposalTable::save(const engine::Proposal& p) {
  errs::Status st = safefile::MakeDirs(file("proposals"), 0755);
  if (st)
    st = safefile::Write(file("proposals/" + p.id + ".json"),
                         *encode(p, timelines_.live(p.timeline), false), 0644);
  else if (auto it = written_.find(p.id); it != written_.end())
    // Its commands may have changed since they were last encoded: the next
    // write encodes them again rather than copy the old bytes.
    it->second.opsBytes.clear();
  savedAs(p, st);
}

void ProposalTable::savedAs(const engine::Proposal& p, const errs::Status& st) {
  const std::string subject =
      p.label.empty() ? "A proposal" : "The proposal \u201c" + p.label + "\u201d";
  folder_.saved("proposal/" + p.id, p.timeline, subject, st);
}

std::vector<std::shared_ptr<const std::string>> ProposalTable::encodeEach(
    const std::vector<engine::Proposal*>& ps) {
  std::vector<std::shared_ptr<const std::string>> out(ps.size());
  std::vector<std::exception_ptr> thrown(ps.size());
  std::vector<std::function<errs::Status()>> jobs;
  for (size_t i = 0; i < ps.size(); ++i) {
    const engine::Proposal& p = *ps[i];
    if (!IsLive(p.status)) {
      out[i] = encode(p, timelines_.live(p.timeline), true);
      continue;
    }
    const TimelineStore::state* st = timelines_.live(p.timeline);
    // Each encodes into what its own last write kept, reading the live
    // records' kept bytes alone: they run side by side.
    jobs.push_back([this, &p, st, &out = out[i], &err = thrown[i], &kept = written_[p.id]] {
      try {
        out = encodeOver(p, st, true, kept);
      } catch (...) {
        err = std::current_exception();
      }
      return errs::Status{};
    });
  }
  (void)encoding_.together(jobs);
  for (const std::exception_ptr& e : thrown)
    if (e) std::rethrow_exception(e);
  return out;
}

void ProposalTable::saveEach(const std::vector<engine::Proposal*>& ps) {
  if (ps.empty()) return;
  const std::string& timeline = ps.front()->timeline;
  errs::Status st = safefile::MakeDirs(file("proposals"), 0755);
  std::optional<safefile::Group::Seq> seq;
  if (st) {
    // One round writes them all side by side, each over the pages its last
    // write left, and flushes the folder once; each file is whole before
    // it is renamed into place.
    safefile::Group::Commit c;
    std::vector<std::shared_ptr<const std::string>> bytes = encodeEach(ps);
    for (size_t i = 0; i < ps.size(); ++i)
      c.write(file("proposals/" + ps[i]->id + ".json"), std::move(bytes[i]), 0644);
    seq = files_.submit(std::move(c));
  }
  TimelineStore::state* live = timelines_.live(timeline);
  if (live && !live->pending.empty()) {
    // The live step's files, still on their way, land meanwhile: the two
    // rounds overlap rather than follow each other. Its outcome is only
    // read back through the settling below.
    const safefile::Group::Seq step = live->pending.back().seq;
    if (seq) {
      auto round = std::make_shared<std::packaged_task<errs::Status()>>(
          [this, at = *seq] { return files_.wait(at).files; });
      std::future<errs::Status> landed = round->get_future();
      landing_.later([round] { (*round)(); });
      try {
        (void)timelines_.group().wait(step);
      } catch (...) {
        // The round reads the table's group: it ends before the table can.
        landed.wait();
        throw;
      }
      st = landed.get();
    } else {
      (void)timelines_.group().wait(step);
    }
  } else if (seq) {
    st = files_.wait(*seq).files;
  }
  // A live step that failed has set the timeline back: what was carried
  // onto its record is laid again over the one that stands, and written
  // again.
  live = timelines_.live(timeline);
  bool back = false;
  for (engine::Proposal* p : ps)
    if (live && p->revision != live->rev) {
      relay(*p);
      back = true;
    }
  if (back) return saveEach(ps);
  for (const engine::Proposal* p : ps) savedAs(*p, st);
}

engine::Checks ProposalTable::checksOver(TimelineStore::state& st, const Timeline& laid) const {
  // Not owned: nothing keeps it past the comparison.
  const std::shared_ptr<const Timeline> next(std::shared_ptr<const Timeline>{}, &laid);
  return timelines_.checksTo(st, next, false);
}

void ProposalTable::relay(engine::Proposal& p) {
  TimelineStore::state* st = timelines_.live(p.timeline);
  if (!st) return;
  std::optional<Timeline> former = std::move(p.after);
  p.after.reset();
  laid l = lay(p, *st->cur, true);
  p.revision = st->rev;
  p.over = l.timeline ? st->cur : nullptr;
  p.reach = std::move(l.reach);
  if (!l.timeline) {
    ProposalStates().Move(p.status, "stale");
    std::vector<const Timeline*> naming;
    if (former) naming.push_back(&*former);
    naming.push_back(st->cur.get());
    p.misfits = misfits(p, *st->cur, naming).misfits;
    p.error = kStale;
    p.hint = l.error->message();
    if (!l.error->Hint.empty()) p.hint += "; " + l.error->Hint;
    p.effects.reset();
    p.checks.reset();
    return;
  }
  Timeline& t = *l.timeline;
  p.checks = checksOver(*st, t);
  p.checkedWith = record_.sources();
  ProposalStates().Move(p.status, "open");
  p.made = madeOver(t, *st->cur);
  p.top = l.mint->next;
  p.misfits.clear();
  p.error.clear();
  p.hint.clear();
  p.effects = effects(*st->cur, t);
  p.brief = CheckBrief(record_.sources(), &t, p.brief);
  p.after = std::move(t);
}

bool ProposalTable::carried(engine::Proposal& p) {
  TimelineStore::state* st = timelines_.live(p.timeline);
  if (!st || p.status != "open" || !p.after || !p.over || !p.reach) return false;
  std::optional<Timeline> t = carry(*p.reach, *p.over, *p.after, *st->cur, record_.sources());
  if (!t) return false;
  // What follows from the live timeline as a whole is found again, as
  // laying does; the ids made and the counter stay as they were.
  // The checks read the sources, the frame, the rate, the tracks and the
  // clips: a change that leaves those of both records as they were leaves
  // how the two compare as it was.
  if (!p.checkedWith.same(record_.sources()) || !sameForChecks(*p.over, *st->cur) ||
      !sameForChecks(*p.after, *t))
    p.checks = checksOver(*st, *t);
  p.checkedWith = record_.sources();
  p.revision = st->rev;
  // The effects were found between the records before; where neither
  // record's clips changed, only what the markers and tracks say can.
  if (p.effects && sameClips(*p.over, *st->cur) && sameClips(*p.after, *t))
    effectsBesideClips(*st->cur, *t, *p.effects);
  else
    p.effects = effects(*st->cur, *t);
  p.over = st->cur;
  p.brief = CheckBrief(record_.sources(), &*t, p.brief);
  p.after = std::move(t);
  return true;
}

void ProposalTable::movedOn(const std::string& timeline) {
  std::vector<engine::Proposal*> moved;
  for (auto& [id, p] : props_) {
    if (p.timeline != timeline || !IsLive(p.status)) continue;
    if (!carried(p)) relay(p);
    moved.push_back(&p);
  }
  saveEach(moved);
  for (const engine::Proposal* p : moved) announce(*p, "", "");
}

errs::Result<Proposal> ProposalTable::begin(const std::string& timeline, const std::string& label,
                                            const std::string& by, const std::string& run,
                                            std::vector<Op> ops, bool draft,
                                            const std::string& agent) {
  TimelineStore::state* st = timelines_.live(timeline);
  if (!st) return ErrNoTimeline();
  engine::Proposal p;
  p.id = newID();
  p.timeline = timeline;
  p.run = run;
  p.by = by.empty() ? "you" : by;
  p.agent = agent;
  p.label = textfmt::TrimSpace(label);
  p.created = p.updated = textfmt::NowRFC3339Nano();
  p.ops = std::move(ops);
  p.draft = draft;
  p.fixMint(*st->cur);
  if (!p.ops.empty())
    p.batches.push_back(
        Batch{static_cast<int64_t>(p.ops.size()), p.label, p.by, p.created, st->rev});
  engine::Proposal& in = props_[p.id] = std::move(p);
  relay(in);
  save(in);
  announce(in, in.by, in.label);
  return in;
}

std::shared_ptr<Mint> ProposalTable::proposeMint(const Timeline& cur,
                                                 const engine::Proposal* target) const {
  auto mint = std::make_shared<Mint>();
  std::set<std::string> taken;
  idsOf(cur, taken);
  mint->next = cur.next;
  if (target && target->after) {
    mint->next = target->top;
    idsOf(*target->after, taken);
    taken.insert(target->made.begin(), target->made.end());
  }
  mint->taken.insert(taken.begin(), taken.end());
  return mint;
}

std::optional<Mint> ProposalTable::nextMint(const std::string& timeline, bool proposing,
                                            const std::string& proposal) {
  TimelineStore::state* st = timelines_.live(timeline);
  if (!st) return std::nullopt;
  if (!proposing) {
    if (reserved(timeline)) return *baseMint(timeline, {st->cur.get()});
    // As applyBase: no mint, so the counter alone names new ids.
    return Mint{.next = st->cur->next};
  }
  engine::Proposal* target = find(proposal);
  if (target && (target->timeline != timeline || !IsLive(target->status))) target = nullptr;
  return *proposeMint(*st->cur, target);
}

errs::Result<Proposed> ProposalTable::propose(const std::string& timeline, ProposeRequest req) {
  TimelineStore::state* st = timelines_.live(timeline);
  if (!st) return ErrNoTimeline();
  Proposed out;
  engine::Result& r = out.result;
  r.revision = st->rev;
  r.dry_run = req.dry_run;
  if (req.ops.empty()) {
    r.status = Outcome::error;
    r.error = "no ops";
    return out;
  }
  engine::Proposal* target = find(req.proposal);
  if (target && (target->timeline != timeline || !IsLive(target->status))) target = nullptr;
  if (target) out.proposal = *target;

  const Timeline* view = target && target->after ? &*target->after : st->cur.get();
  auto mint = proposeMint(*st->cur, target);

  Applied applied = applyThrough(record_.sources(), *view, req.ops, mint);
  std::optional<EditError> failed;
  if (!applied) failed = applied.error();
  if (applied && target && !target->after) {
    engine::Proposal scratch;
    scratch.ops = target->ops;
    scratch.ops.insert(scratch.ops.end(), req.ops.begin(), req.ops.end());
    scratch.mintOf(*target);
    laid l = lay(scratch, *st->cur);
    if (!l.timeline)
      failed = l.error;
    else
      applied = Applied(std::move(*l.timeline));
  }
  if (failed) {
    r.status = Outcome::error;
    r.error = failed->message();
    r.hint = failed->Hint;
    if (failed->Index >= 0) r.op_index = failed->Index;
    return out;
  }
  r.status = Outcome::ok;
  r.effects = effects(*view, applied.timeline());
  r.checks = compare(Check(record_.sources(), *view), Check(record_.sources(), applied.timeline()));
  r.timeline = std::make_shared<const Timeline>(std::move(applied.timeline()));
  if (req.dry_run) return out;

  const std::string at = textfmt::NowRFC3339Nano();
  if (!target) {
    engine::Proposal p;
    p.id = newID();
    p.timeline = timeline;
    p.run = req.run;
    p.by = req.by.empty() ? "you" : req.by;
    p.created = p.updated = at;
    p.fixMint(*st->cur);
    target = &(props_[p.id] = std::move(p));
  }
  engine::Proposal& p = *target;
  if (p.agent.empty()) p.agent = req.agent;
  const std::string label = timelines_.labelOf(req.ops, *view, req.label);
  const std::shared_ptr<const Timeline> oldView =
      view == st->cur.get() ? st->cur : std::make_shared<const Timeline>(*view);
  const auto n = static_cast<int64_t>(req.ops.size());
  p.ops.insert(p.ops.end(), std::make_move_iterator(req.ops.begin()),
               std::make_move_iterator(req.ops.end()));
  p.batches.push_back(Batch{n, label, p.by, at, st->rev});
  p.steps.push_back(label);
  p.undone.clear();
  if (std::string why = textfmt::TrimSpace(req.why); !why.empty()) p.why.push_back(why);
  if (p.label.empty()) p.label = label;
  p.updated = at;
  relay(p);
  if (p.after) {
    r.timeline = std::make_shared<const Timeline>(*p.after);
    r.effects = effects(*oldView, *p.after);
  }
  save(p);
  announce(p, p.by, label);
  out.proposal = p;
  return out;
}

errs::Result<Result> ProposalTable::keep(const std::string& id, const std::string& by) {
  engine::Proposal* p = find(id);
  if (!p) return errs::Error("no such proposal");
  engine::Result r;
  if (p->status == "stale") {
    r.status = Outcome::error;
    r.error = p->error;
    r.hint = p->hint;
    return r;
  }
  if (p->status != "open") {
    r.status = Outcome::error;
    r.error = "This proposal is " + p->status;
    return r;
  }
  TimelineStore::state* st = timelines_.live(p->timeline);
  if (!st) return ErrNoTimeline();
  r.revision = st->rev;
  if (p->ops.empty()) {
    r.status = Outcome::error;
    r.error = "no ops";
    return r;
  }
  if (std::string why = timelines_.refuseCompound(p->timeline, p->ops); !why.empty()) {
    r.status = Outcome::error;
    r.error = why;
    return r;
  }
  laid l = lay(*p, *st->cur);
  if (!l.timeline) {
    relay(*p);
    save(*p);
    r.status = Outcome::error;
    r.error = l.error->message();
    r.hint = l.error->Hint;
    if (l.error->Index >= 0) r.op_index = l.error->Index;
    return r;
  }
  ProposalStates().Move(p->status, "kept");
  Request req;
  req.label = p->label;
  req.by = p->by;
  req.agent = p->agent;
  req.ops = p->ops;
  auto landed =
      timelines_.land(p->timeline, *st, std::move(*l.timeline), p->Yours(), std::move(req));
  if (!landed) {
    // Kept only once its step is on disk; until then it is still open.
    p->status = "open";
    return landed.error();
  }
  r = std::move(*landed);
  p->kept_revision = st->rev;
  p->updated = textfmt::NowRFC3339Nano();
  p->after.reset();
  p->made.clear();
  p->over.reset();
  p->reach.reset();
  save(*p);
  announce(*p, by.empty() ? "you" : by, "");
  return r;
}

errs::Status ProposalTable::truncate(const std::string& id, int64_t n) {
  engine::Proposal* p = find(id);
  if (!p) return errs::Error("no such proposal");
  if (!IsLive(p->status)) return errs::Error(fmt::format("the proposal is {}", p->status));
  if (n < 0 || n > static_cast<int64_t>(p->ops.size()))
    return errs::Error(fmt::format("it has {} ops", p->ops.size()));
  p->truncateBatches(static_cast<size_t>(n));
  p->ops.resize(static_cast<size_t>(n));
  p->updated = textfmt::NowRFC3339Nano();
  relay(*p);
  save(*p);
  announce(*p, "", "");
  return {};
}

errs::Status ProposalTable::discard(const std::string& id, const std::string& by) {
  engine::Proposal* p = find(id);
  if (!p) return errs::Error("no such proposal");
  if (IsKept(p->status)) return errs::Error("already kept; undo it instead");
  ProposalStates().Move(p->status, "discarded");
  p->updated = textfmt::NowRFC3339Nano();
  p->after.reset();
  p->over.reset();
  p->reach.reset();
  save(*p);
  announce(*p, by.empty() ? "you" : by, "");
  return {};
}

errs::Result<Proposal> ProposalTable::fork(const std::string& from, const std::string& label,
                                           const std::string& who, const std::string& run,
                                           bool draft, const std::string& agent) {
  engine::Proposal* src = find(from);
  if (!src) return errs::Error("no such proposal");
  engine::Proposal p;
  p.id = newID();
  p.timeline = src->timeline;
  p.run = run;
  p.by = who.empty() ? "you" : who;
  p.agent = agent;
  p.label = textfmt::TrimSpace(label);
  p.created = p.updated = textfmt::NowRFC3339Nano();
  p.ops = src->ops;
  p.batches = src->batches;
  p.mintOf(*src);
  p.draft = draft;
  if (p.batches.empty() && !p.ops.empty())
    p.batches.push_back(Batch{static_cast<int64_t>(p.ops.size()), src->label, src->by, src->updated,
                              src->revision});
  engine::Proposal& in = props_[p.id] = std::move(p);
  relay(in);
  save(in);
  announce(in, in.by, in.label);
  return in;
}

void ProposalTable::name(const std::string& id, const std::string& label) {
  engine::Proposal* p = find(id);
  const std::string trimmed = textfmt::TrimSpace(label);
  if (!p || trimmed.empty()) return;
  p->label = trimmed;
  save(*p);
  announce(*p, "", "");
}

void ProposalTable::addMedia(const std::string& id, const std::vector<std::string>& sources) {
  engine::Proposal* p = find(id);
  if (!p) return;
  for (const std::string& s : sources)
    if (std::find(p->media.begin(), p->media.end(), s) == p->media.end()) p->media.push_back(s);
  save(*p);
}

std::vector<Proposal> ProposalTable::list(const std::string& timeline, bool all) const {
  std::vector<engine::Proposal> out;
  for (const auto& [id, p] : props_)
    if ((timeline.empty() || p.timeline == timeline) && !p.draft && (all || IsLive(p.status)))
      out.push_back(p);
  newestFirst(out);
  return out;
}

std::vector<Proposal> ProposalTable::drafts(const std::string& timeline) const {
  std::vector<engine::Proposal> out;
  for (const auto& [id, p] : props_)
    if ((timeline.empty() || p.timeline == timeline) && p.draft && IsLive(p.status))
      out.push_back(p);
  newestFirst(out);
  return out;
}

void ProposalTable::load() {
  for (const std::string& name : files::names(file("proposals"))) {
    if (!name.ends_with(".json")) continue;
    const std::string shown = "proposals/" + name;
    auto bytes = safefile::Read(file(shown));
    engine::Proposal p;
    std::string why;
    if (!bytes)
      why = bytes.error().cause();
    else if (errs::Status s = jsonform::fromJSON(*bytes, p); !s)
      why = s.error().message();
    else if (!files::validID(p.id))
      why = fmt::format("its id {} isn't one", textfmt::Quote(p.id));
    if (!why.empty()) {
      // Left where it is: its id stays taken, and the artist learns why
      // the proposal is missing.
      std::string msg = fmt::format("{} can't be read ({}), and was left where it is", shown, why);
      folder_.setAside(std::move(msg));
      continue;
    }
    if (!timelines_.live(p.timeline)) continue;
    if (p.after) dropFilters(*p.after);
    p.minted = true;
    engine::Proposal& in = props_[p.id] = std::move(p);
    if (!IsLive(in.status)) continue;
    const int64_t filed = in.revision;
    relay(in);
    // Laid over a step whose files never landed: the file would name a
    // revision the timeline may yet reach with other content.
    if (filed > in.revision) save(in);
  }
}

void ProposalTable::named(const std::string& id, const std::string& timeline,
                          const std::string& who) {
  if (props_.contains(id) || !files::validID(id) || !timelines_.live(timeline)) return;
  const std::string shown = "proposals/" + id + ".json";
  if (files::exists(file(shown))) return;
  folder_.setAside(
      fmt::format("The proposal {} of {} can't be read ({} is missing): what it "
                  "proposed is gone",
                  id, who, shown));
}

void ProposalTable::dropped(const std::string& timeline) {
  for (auto it = props_.begin(); it != props_.end();) {
    if (it->second.timeline != timeline) {
      ++it;
      continue;
    }
    (void)files::remove(file("proposals/" + it->first + ".json"));
    written_.erase(it->first);
    folder_.forget("proposal/" + it->first);
    it = props_.erase(it);
  }
}

void ProposalTable::travelled(const std::string& id, int64_t rev, bool back,
                              const std::string& who) {
  for (auto& [pid, p] : props_) {
    if (p.timeline != id || p.kept_revision != rev || !IsKept(p.status)) continue;
    ProposalStates().Move(p.status, back ? "undone" : "kept");
    p.updated = textfmt::NowRFC3339Nano();
    save(p);
    announce(p, who.empty() ? "you" : who, "");
  }
  movedOn(id);
}

}  // namespace tulvo::engine
