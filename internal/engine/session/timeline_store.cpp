/*
 * Opens a project's timelines and keeps the live ones in a map by id, with a separate list for
 * their order. Loading runs in passes that build on each other: base timelines, then files, which
 * replace a base timeline of the same id, then histories, then timelines with only a history left,
 * and last the rule check. Looking a timeline up for change first settles its finished writes,
 * which can take it back to before a failed step.
 */
#include "internal/engine/session/timeline_store.h"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "internal/engine/edit/apply.h"
#include "internal/engine/eval/filters.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/session/files.h"
#include "internal/jsonform/record.h"
#include "internal/safefile/read.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

errs::Error ErrNoTimeline() { return errs::Error(errs::Kind::notFound, "no such timeline"); }

TimelineStore::TimelineStore(Folder& folder, const ProjectRecord& record, Emit emit)
    : folder_(folder), record_(record), emit_(std::move(emit)) {}

TimelineStore::state* TimelineStore::live(const std::string& id) {
  auto it = tls_.find(id);
  if (it == tls_.end()) return nullptr;
  settle(id, *it->second);
  return it->second.get();
}

// Each pending step holds the state from before it, so the oldest one's is the newest known to be
// on disk. With revisions 6 and 7 in flight this gives 5, though st.rev is 7.
std::pair<int64_t, TimelineStore::Record> TimelineStore::durable(state& st) {
  if (st.pending.empty()) return {st.rev, st.cur};
  return {st.pending.front().was.rev, st.pending.front().was.cur};
}

// Does not settle, so the state may still include steps whose files have failed.
const TimelineStore::state* TimelineStore::live(const std::string& id) const {
  auto it = tls_.find(id);
  return it == tls_.end() ? nullptr : it->second.get();
}

size_t TimelineStore::clipRecords(const std::string& id) const {
  const state* st = live(id);
  if (!st) return 0;
  // Counted by address: a clip shared by several records counts once, an equal copy counts again.
  std::unordered_set<const Clip*> clips;
  auto hold = [&](const Record& r) {
    if (r)
      for (const Clip& c : r->clips) clips.insert(&c);
  };
  hold(st->cur);
  for (const auto* steps : {&st->undo, &st->redo, &st->log})
    for (const Step& s : *steps) {
      hold(s->before);
      hold(s->after);
    }
  for (const auto& [name, r] : st->named) hold(r);
  return clips.size();
}

std::vector<TimelineStore::Record> TimelineStore::all() const {
  std::vector<Record> out;
  out.reserve(order_.size());
  for (const std::string& id : order_) out.push_back(tls_.at(id)->cur);
  return out;
}

void TimelineStore::load(std::vector<Timeline> base) {
  for (Timeline& t : base) {
    if (files::exists(file("timelines/" + t.id + ".deleted"))) continue;
    add(std::move(t));
  }

  // The files as read, for the histories to see their newest state in.
  std::unordered_map<std::string, std::string> laid;
  for (const std::string& name : files::names(file("timelines"))) {
    if (name.size() <= 5 || !name.ends_with(".json")) continue;
    auto bytes =
        safefile::Read(file("timelines/" + name), safefile::kRecordLimit, jsonform::kReadPadding);
    if (!bytes) {
      // Also drops a base timeline of that id, so it can't stand in for the unreadable file. A
      // file gone since the listing is skipped silently and the base one stays.
      leaveOut(name, bytes.error());
      continue;
    }
    Timeline t;
    if (errs::Status s = jsonform::fromPaddedJSON(*bytes, t); !s) {
      folder_.putAside(name, s.error().message());
      continue;
    }
    if (!files::validID(t.id)) {
      folder_.putAside(name, fmt::format("its id {} isn't one", textfmt::Quote(t.id)));
      continue;
    }
    if (!Usable(t)) {
      folder_.putAside(name, "it has no tracks, or was made by an older editor");
      continue;
    }
    laid[t.id] = std::move(*bytes);
    add(std::move(t));
  }

  // Histories wait until every file is in, because add puts a fresh state in place of the old one
  // and would discard a history loaded earlier. The views point into laid, which must outlive this
  // loop.
  for (const std::string& id : order_) {
    auto it = laid.find(id);
    loadHistory(id, *tls_.at(id), it == laid.end() ? std::string_view{} : it->second);
  }
  laid.clear();

  // A timeline file that is gone or was set aside, while its history is
  // there; a deleted timeline keeps its tombstone, and a file left where
  // it is opens once it can be read.
  for (const std::string& id : files::names(file("history"))) {
    if (!files::validID(id) || tls_.contains(id) ||
        files::exists(file("timelines/" + id + ".deleted")) ||
        files::exists(file("timelines/" + id + ".json")))
      continue;
    if (std::optional<std::string> done = recover(id)) folder_.setAside(std::move(*done));
  }

  for (const std::string& id : order_)
    if (errs::Status s = invariants(*tls_.at(id)->cur); !s)
      folder_.setAside(
          fmt::format("{} breaks a rule of the editor ({}): edits to it are refused "
                      "until that is mended",
                      said(id), s.error().message()));
}

void TimelineStore::add(Timeline t) {
  // Width and height are replaced as a pair: 1280 by 0 in a 1920 by 1080 project becomes 1920 by
  // 1080, not 1280 by 1080.
  if (t.w <= 0 || t.h <= 0) {
    t.w = record_.project()->w;
    t.h = record_.project()->h;
  }
  if (t.w <= 0 || t.h <= 0) {
    t.w = 1920;
    t.h = 1080;
  }
  if (t.fps <= 0) t.fps = 24;
  dropFilters(t);
  normalize(t);
  const std::string id = t.id;
  auto st = std::make_unique<state>();
  st->cur = std::make_shared<const Timeline>(std::move(t));
  // A replaced timeline keeps its place in the order and is not listed twice.
  if (!tls_.contains(id)) order_.push_back(id);
  tls_[id] = std::move(st);
}

errs::Status TimelineStore::saveAll() {
  // One failure doesn't stop the rest from being written; the first failure in order is answered
  // afterwards, from what the folder recorded.
  for (const std::string& id : order_) (void)save(id, *tls_.at(id), false, nullptr);
  for (const std::string& id : order_)
    if (const std::string* failed = folder_.unsaved(id)) return errs::Error(*failed);
  return {};
}

}  // namespace tulvo::engine
