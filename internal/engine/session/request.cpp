// Applying a request: the revision and expectation checks and the
// all-or-nothing apply, and the answer's JSON form.
#include <fmt/format.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// How a stale answer names a clip the caller relied on.
std::string phrase(const Clip& c) {
  // The kinds with content of their own are tested first; what is left is named by its source.
  if (IsTitle(c))
    return "the title \u201c" + textfmt::Short(c.title->text) + "\u201d on " + c.track;
  if (IsMotion(c)) return "the motion clip " + c.motion->name + " on " + c.track;
  if (IsAdjustment(c)) return "the adjustment layer on " + c.track;
  return c.src + " on " + c.track;
}

// A field not given passes, so an empty expectation asks only that the clip exists.
bool holds(const Expect& x, const Clip& c) {
  if (x.at && *x.at != c.at) return false;
  if (x.in && *x.in != c.in) return false;
  if (x.len && *x.len != c.len) return false;
  return x.track.empty() || x.track == c.track;
}

template <class T>
void appendField(jsonform::Writer& w, const char* key, const T& v) {
  w.key(key);
  jsonform::write(w, v);
}

}  // namespace

errs::Result<Result> Engine::Apply(const std::string& id, Request req) {
  // The files are made durable outside the lock, so the next edit can
  // land its own meanwhile and share their flushes.
  std::optional<safefile::Group::Seq> seq;
  // durable takes seq by reference and reads it once applyLocked has filled it and let go of the
  // lock.
  return durable(id, applyLocked(id, std::move(req), seq), seq);
}

errs::Result<Result> Engine::ApplyMade(const std::string& id, Request req,
                                       const std::shared_ptr<const Timeline>& base,
                                       const engine::Sources& sources, Timeline made) {
  std::optional<safefile::Group::Seq> seq;
  // Only pointers are passed on; base, sources and made all outlive the call.
  const Made m{base.get(), &sources, &made};
  return durable(id, applyLocked(id, std::move(req), seq, &m), seq);
}

errs::Result<Result> Engine::durable(const std::string& id, errs::Result<Result> r,
                                     const std::optional<safefile::Group::Seq>& seq) {
  // With no number there is nothing to wait for, as after a refusal, which returns before any
  // write is deferred.
  if (!seq) return r;
  const safefile::Group::Landed how = timelines_.group().wait(*seq);
  if (how.files && how.lines) return r;
  // The wait above runs without the lock. It is taken again only when files or lines did not land,
  // and the answer may then turn into an error.
  std::lock_guard lock(mu_);
  if (errs::Status s = timelines_.landed(id, how); !s) return s.error();
  return r;
}

// Checks run from the request's form to its revision, then its expectations, and only then are the
// ops applied. A refusal is an ordinary Result with its status set; an unknown timeline is an
// error of the call itself.
errs::Result<Result> Engine::applyLocked(const std::string& id, Request req,
                                         std::optional<safefile::Group::Seq>& seq,
                                         const Made* made) {
  std::lock_guard lock(mu_);
  TimelineStore::state* st = timelines_.live(id);
  if (!st) return ErrNoTimeline();
  Result r;
  r.revision = st->rev;
  r.dry_run = req.dry_run;
  // Works on r by reference, so since, hint and op_index go out with the refusal if they are set
  // before it is called.
  auto refuse = [&](Outcome status, std::string error) {
    r.status = status;
    r.error = std::move(error);
    return r;
  };
  if (std::string why = timelines_.refuseCompound(id, req.ops); !why.empty())
    return refuse(Outcome::error, why);
  if (req.ops.empty()) return refuse(Outcome::error, "no ops");
  // At revision 6, a base of 4 is stale. A base of 0 passes unless exact is set, and given
  // expectations switch this check off altogether.
  if ((req.base_revision != 0 || req.exact) && req.base_revision != st->rev && req.expect.empty()) {
    r.since = timelines_.since(id, *st, req.base_revision);
    return refuse(Outcome::stale, fmt::format("the timeline is at revision {}, not {}", st->rev,
                                              req.base_revision));
  }
  // The first expectation that fails decides the answer; clips the request does not name may have
  // changed freely.
  for (const auto& [clipID, x] : req.expect) {
    const Clip* c = clip(*st->cur, clipID);
    if (c && holds(x, *c)) continue;
    r.since = timelines_.since(id, *st, req.base_revision);
    return refuse(Outcome::stale, c ? phrase(*c) + " is not where you expected it"
                                    : "A clip you relied on is gone");
  }
  // Set even when req.by is itself empty, which merely means that a made timeline is not used.
  bool byFilled = false;
  for (Op& o : req.ops)
    if (o.op == "marker" && o.by.empty()) {
      o.by = req.by;
      byFilled = true;
    }
  // A made timeline is what the apply below would make only from the same
  // record and sources, with no proposal's ids to mint past, and with every
  // marker's author as the ops name it.
  const bool fits = made && !byFilled && made->base == st->cur.get() &&
                    made->sources->same(record_.sources()) && !proposals_.reserved(id);
  // When it does not fit, the made timeline is ignored and the ops are applied afresh to the
  // current record, so the outcome does not hang on it.
  Applied applied =
      fits ? Applied(std::move(*made->made)) : proposals_.applyBase(id, *st->cur, req.ops);
  if (!applied) {
    const EditError& e = applied.error();
    r.hint = HintOf(e);
    // A negative index means that no single op is to blame; op_index then stays unset and out of
    // the JSON.
    if (e.Index >= 0) r.op_index = e.Index;
    return refuse(Outcome::error, e.message());
  }
  // seq belongs to the caller's frame, so the pointer to it is withdrawn after land and before the
  // lock is released.
  timelines_.deferTo(&seq);
  errs::Result<Result> landed =
      timelines_.land(id, *st, std::move(applied.timeline()), 0, std::move(req));
  timelines_.deferTo(nullptr);
  return landed;
}

std::string_view OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::ok:
      return "ok";
    case Outcome::stale:
      return "stale";
    case Outcome::error:
      break;
  }
  // Stands outside the switch so that a value matching no case also reads as "error".
  return "error";
}

void appendJSON(std::string& out, const Result& r) { appendJSON(out, r, nullptr); }

// Optional keys are left out when empty or zero, but op_index is tested for presence, so a fault
// in op 0 is still written as 0.
void appendJSON(std::string& out, const Result& r, std::size_t* timelineAt) {
  jsonform::Writer w(out);
  w.beginObject();
  w.key("status");
  w.string(OutcomeWord(r.status));
  if (!r.error.empty()) appendField(w, "error", r.error);
  if (!r.hint.empty()) appendField(w, "hint", r.hint);
  if (r.op_index) appendField(w, "op_index", *r.op_index);
  appendField(w, "revision", r.revision);
  if (r.new_revision != 0) appendField(w, "new_revision", r.new_revision);
  if (r.dry_run) appendField(w, "dry_run", r.dry_run);
  if (r.effects) appendField(w, "effects", *r.effects);
  if (r.checks) appendField(w, "checks", *r.checks);
  // Bytes already encoded are preferred to encoding the timeline again.
  if (r.timeline_json) {
    w.key("timeline");
    if (timelineAt) {
      // Writes an empty value, so the writer moves on as if the timeline stood there. The offset
      // counts from the start of out, including what it held before, and timelineAt is left
      // untouched when no encoded bytes are carried.
      w.raw({});
      *timelineAt = out.size();
    } else {
      w.raw(*r.timeline_json);
    }
  } else if (r.timeline) {
    appendField(w, "timeline", *r.timeline);
  }
  if (!r.since.empty()) appendField(w, "since", r.since);
  if (!r.into.empty()) appendField(w, "into", r.into);
  if (!r.refused.empty()) appendField(w, "refused", r.refused);
  w.endObject();
}

std::string toJSON(const Result& r) {
  std::string out;
  appendJSON(out, r);
  return out;
}

}  // namespace tulvo::engine
