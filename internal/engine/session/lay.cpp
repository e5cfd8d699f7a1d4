// Laying a proposal over a timeline with stable ids, dividing it into its
// batches, naming the batches that no longer fit, and refitting.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/proposal_table.h"
#include "internal/engine/session/reach.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// Applies a proposal's commands to a copy of a timeline while handing out ids that stay the same
// from one laying to the next. A Mint, shared by pointer, carries the id counter and the ids
// already taken through applyThrough, which moves the counter on only when the commands succeed.
// lay applies the whole proposal and reports its first error; misfits goes span by span and keeps
// those that apply. refit rewrites the proposal from the spans that fit, then relays, saves and
// announces it.
void takeIDs(const Timeline& t, Mint& m) {
  eachID(t, [&](const std::string& id) { m.taken.insert(id); });
}

// Whether the id is one the counter, from next on, can no longer give:
// new clip, link and marker ids are numbered past it, while a new track's
// are tried from 1.
bool belowCounter(std::string_view id, int64_t next) {
  // False is the careful answer, since the caller then records the id as taken. With next at 12,
  // c12 gives true, while c13, c07 and t3 give false.
  if (id.size() < 2 || (id[0] != 'c' && id[0] != 'l' && id[0] != 'm') || id[1] == '0') return false;
  int64_t n = 0;
  const char* end = id.data() + id.size();
  const auto [at, ec] = std::from_chars(id.data() + 1, end, n);
  // The number must run to the end of the id: c12x stops at the x and gives false, and so does a
  // number too large for 64 bits.
  return ec == std::errc() && at == end && n <= next;
}

}  // namespace

// Batches are counted from the end of ops, and any commands before them form one leading span with
// index -1 under the proposal's own label and author. With 10 commands and batches of 3 and 4, the
// spans are 0 to 3, 3 to 6 and 6 to 10, the end not included.
std::vector<span> Proposal::spans() const {
  std::vector<span> out;
  int64_t sum = 0;
  for (const Batch& b : batches) sum += b.n;
  const size_t n = ops.size();
  // Counts that add up to more than there are commands are cut to fit: 5 commands with batches of
  // 4 and 4 give 0 to 4 and 4 to 5.
  const size_t covered = std::min(n, static_cast<size_t>(std::max<int64_t>(sum, 0)));
  size_t at = n - covered;
  if (at > 0) out.push_back(span{Batch{static_cast<int64_t>(at), label, by, "", 0}, -1, 0, at});
  for (size_t i = 0; i < batches.size(); ++i) {
    const size_t end = std::min(n, at + static_cast<size_t>(std::max<int64_t>(batches[i].n, 0)));
    // A batch that covers no command gets no span, so a span's place in the result can differ from
    // its batch's index, which it carries itself.
    if (end > at) out.push_back(span{batches[i], static_cast<int64_t>(i), at, end});
    at = end;
  }
  return out;
}

// Counts spans, not commands. The leading span counts too when the proposal itself is by "you".
int64_t Proposal::Yours() const {
  int64_t n = 0;
  for (const span& s : spans())
    if (s.batch.by == "you") ++n;
  return n;
}

// Keeps the batches that cover the first count commands and shortens the one the cut falls in.
// With 10 commands, batches of 3 and 4 and a count of 5, the first starts at 3 and keeps 2, and
// the second goes. The start is worked out from the present length of ops, so the cut must be made
// before ops is shortened.
void Proposal::truncateBatches(size_t count) {
  int64_t sum = 0;
  for (const Batch& b : batches) sum += b.n;
  int64_t start = std::max<int64_t>(0, static_cast<int64_t>(ops.size()) - sum);
  const auto c = static_cast<int64_t>(count);
  std::vector<Batch> kept;
  for (const Batch& b : batches) {
    const int64_t end = start + b.n;
    if (c < end) {
      if (c - start > 0) {
        kept.push_back(b);
        kept.back().n = c - start;
      }
      break;
    }
    kept.push_back(b);
    start = end;
  }
  batches = std::move(kept);
}

// Fixes the starting counter once, so later layings number from the same place even if the
// timeline's counter has moved on. A mint that is already set is kept, and minted guards a start
// that is really 0.
void Proposal::fixMint(const Timeline& base) {
  if (!minted && mint == 0) mint = base.next;
  minted = true;
}

std::string misfitKind(std::string_view why) {
  // The first kind with a matching word wins, so a message with both "locked" and "room" is
  // "locked". The words are matched in lowercased error text, so rewording an edit error can
  // change its kind.
  static const std::array<std::pair<const char*, std::vector<const char*>>, 3> kinds{{
      {"gone", {"no clip", "no such clip", "no track", "no marker", "is gone", "not found"}},
      {"locked", {"locked"}},
      {"room", {"overlap", "room", "past", "handles", "beyond", "would be at"}},
  }};
  const std::string w = textfmt::Lower(why);
  for (const auto& [kind, words] : kinds)
    for (const char* word : words)
      if (w.find(word) != std::string::npos) return kind;
  return "other";
}

Applied applyThrough(const Sources& sources, const Timeline& t, const std::vector<Op>& ops,
                     const std::shared_ptr<Mint>& mint, Reach* reach) {
  // The work is done on a clone, so t is unchanged whether the commands succeed or fail.
  Timeline copy = Clone(t);
  copy.next = mint->next;
  copy.mint = mint;
  std::optional<EditError> err;
  if (!reach) {
    err = applyOn(sources, copy, ops);
  } else {
    // One command at a time, so each one's reach is read from the timeline
    // it applies to.
    for (size_t i = 0; i < ops.size() && !err; ++i) {
      reach->read(copy, ops[i]);
      err = applyOn(sources, copy, {ops[i]});
      // Each call sees a list of one command, so the index is set to the command's place in the
      // full list.
      if (err) err->Index = static_cast<int>(i);
    }
  }
  copy.mint.reset();
  // Returning before the counter is stored lets the next attempt number from the same place as
  // this one.
  if (err) return *err;
  mint->next = copy.next;
  // The mint may have started below t's counter, and the returned timeline must not fall back. If
  // it went from 12 to 14 while t stands at 20, the result says 20 and the mint 14; storing the
  // mint first keeps 20 from leaking into it.
  copy.next = std::max(copy.next, t.next);
  return copy;
}

std::shared_ptr<Mint> ProposalTable::baseMint(
    const std::string& id, std::initializer_list<const Timeline*> records) const {
  auto m = std::make_shared<Mint>();
  for (const auto& [pid, p] : props_)
    if (p.timeline == id && IsLive(p.status)) m->taken.insert(p.made.begin(), p.made.end());
  // The highest counter must be known before the ids are filtered, hence two passes over the
  // records. Null records are skipped.
  for (const Timeline* t : records)
    if (t) m->next = std::max(m->next, t->next);
  // Most of a long timeline's ids are numbered below the counter, where no
  // command asks for one, and are left out rather than hashed each edit.
  for (const Timeline* t : records)
    if (t)
      eachID(*t, [&](const std::string& made) {
        if (!belowCounter(made, m->next)) m->taken.insert(made);
      });
  return m;
}

bool ProposalTable::reserved(const std::string& id) const {
  for (const auto& [pid, p] : props_)
    if (p.timeline == id && IsLive(p.status) && !p.made.empty()) return true;
  return false;
}

Applied ProposalTable::applyBase(const std::string& id, const Timeline& cur,
                                 const std::vector<Op>& ops) const {
  // The special mint is needed only when a live proposal on this timeline has made ids that a
  // direct edit must not reuse.
  if (!reserved(id)) return engine::Apply(record_.sources(), cur, ops);
  return applyThrough(record_.sources(), cur, ops, baseMint(id, {&cur}));
}

ProposalTable::laid ProposalTable::lay(engine::Proposal& p, const Timeline& base,
                                       bool reaching) const {
  p.fixMint(base);
  auto m = std::make_shared<Mint>();
  // The mint starts from p.mint and its progress is not written back to p, so laying again repeats
  // the same numbering.
  m->next = p.mint;
  takeIDs(base, *m);
  laid out;
  out.mint = m;
  std::shared_ptr<Reach> reach;
  if (reaching) {
    reach = std::make_shared<Reach>();
    reach->bare = p.ops.empty();
    // Neighbours are found by their places in the list.
    reach->whole = !reach->bare && !inOrder(base);
    reach->mintFrom = p.mint;
    reach->sources = record_.sources();
  }
  Applied a = applyThrough(record_.sources(), base, p.ops, m, reach.get());
  if (!a) {
    out.error = a.error();
    return out;
  }
  if (reach) {
    // Must come before the result is moved into out below.
    reach->changed(base, a.timeline());
    reach->mint = m;
    out.reach = std::move(reach);
  }
  out.timeline = std::move(a.timeline());
  return out;
}

ProposalTable::fitting ProposalTable::misfits(engine::Proposal& p, const Timeline& base,
                                              std::vector<const Timeline*> naming) const {
  p.fixMint(base);
  auto m = std::make_shared<Mint>();
  m->next = p.mint;
  takeIDs(base, *m);
  // The base goes last, so a clip is named from the caller's timelines first.
  naming.push_back(&base);
  fitting out;
  out.timeline = Clone(base);
  for (const span& s : p.spans()) {
    std::vector<Op> ops(p.ops.begin() + static_cast<std::ptrdiff_t>(s.from),
                        p.ops.begin() + static_cast<std::ptrdiff_t>(s.to));
    // One mint serves all spans. A span that fails leaves out.timeline as it was, and later spans
    // are still tried on it, so one that needs a dropped span's clip fails in turn.
    Applied a = applyThrough(record_.sources(), out.timeline, ops, m);
    if (!a) {
      out.misfits.push_back(misfitOf(ops, a.error(), naming, s));
      continue;
    }
    out.timeline = std::move(a.timeline());
    out.fits.push_back(s);
  }
  return out;
}

Misfit ProposalTable::misfitOf(const std::vector<Op>& ops, const EditError& err,
                               const std::vector<const Timeline*>& naming, const span& s) const {
  Misfit m;
  m.label = s.batch.label;
  m.by = s.batch.by;
  m.why = err.Msg;
  // The index counts within this span's commands. One outside them leaves the misfit without a
  // clip name.
  const Op* failing =
      err.Index >= 0 && static_cast<size_t>(err.Index) < ops.size() ? &ops[err.Index] : nullptr;
  m.kind = misfitKind(m.why);
  if (failing) {
    // The choice yields a temporary string, which the const reference keeps alive to the end of
    // the block.
    const std::string& id = !failing->clip.empty()   ? failing->clip
                            : failing->clips.empty() ? ""
                                                     : failing->clips[0];
    m.clip = nameOf(id, naming);
  }
  return m;
}

std::string ProposalTable::nameOf(const std::string& id,
                                  const std::vector<const Timeline*>& naming) const {
  if (id.empty()) return "";
  // The first timeline that holds the clip decides the name; an empty result means none does.
  for (const Timeline* t : naming) {
    if (!t) continue;
    const Clip* c = clip(*t, id);
    if (!c) continue;
    if (IsTitle(*c)) return "\u201c" + textfmt::Short(c->title->text) + "\u201d";
    if (IsMotion(*c)) return c->motion->name;
    if (IsAdjustment(*c)) return "the adjustment layer";
    const Source* s = record_.sources().find(c->src);
    if (!s) return c->src;
    return s->name.empty() ? s->id : s->name;
  }
  return "";
}

errs::Result<std::vector<Misfit>> ProposalTable::refit(const std::string& id) {
  engine::Proposal* p = find(id);
  if (!p) return errs::Error("no such proposal");
  if (!IsLive(p->status)) return errs::Error(fmt::format("the proposal is {}", p->status));
  TimelineStore::state* st = timelines_.live(p->timeline);
  if (!st) return ErrNoTimeline();
  if (p->status == "open") return std::vector<Misfit>{};
  fitting f = misfits(*p, *st->cur, {});
  for (Misfit& m : f.misfits) {
    // A clip no longer on the timeline has no name to look up, so the name is taken from the
    // latest earlier misfit with the same label and kind.
    if (!m.clip.empty()) continue;
    for (auto it = p->misfits.rbegin(); it != p->misfits.rend(); ++it)
      if (it->label == m.label && it->kind == m.kind) {
        m.clip = it->clip;
        break;
      }
  }
  std::vector<Op> ops;
  std::vector<Batch> batches;
  std::vector<std::string> steps;
  // The spans index the old ops, so the new lists are built aside and swapped in afterwards. The
  // leading span becomes a batch of its own, and n is set to the span's true length, so the
  // batches then cover every command kept.
  for (const span& s : f.fits) {
    ops.insert(ops.end(), p->ops.begin() + static_cast<std::ptrdiff_t>(s.from),
               p->ops.begin() + static_cast<std::ptrdiff_t>(s.to));
    Batch b = s.batch;
    b.n = static_cast<int64_t>(s.to - s.from);
    steps.push_back(b.label);
    batches.push_back(std::move(b));
  }
  p->ops = std::move(ops);
  p->batches = std::move(batches);
  p->steps = std::move(steps);
  p->undone.clear();
  p->updated = textfmt::NowRFC3339Nano();
  relay(*p);
  save(*p);
  announce(*p, "", "");
  return f.misfits;
}

}  // namespace tulvo::engine
