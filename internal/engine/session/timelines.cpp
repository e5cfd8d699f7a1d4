// The timelines of a project: making, copying, adopting, renaming,
// deleting and bringing back. None of these is a history step.
#include <fmt/format.h>

#include <chrono>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/files.h"
#include "internal/engine/session/timeline_store.h"
#include "internal/safefile/write.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

Track trackOf(const char* id, const char* kind) {
  Track t;
  t.id = id;
  t.name = id;
  t.kind = kind;
  return t;
}

}  // namespace

errs::Result<TimelineStore::Record> TimelineStore::newTimeline(const std::string& name,
                                                               const std::string& from, int64_t w,
                                                               int64_t h, double fps) {
  Timeline t;
  if (!from.empty()) {
    state* src = live(from);
    if (!src) return ErrNoTimeline();
    t = Clone(*src->cur);
    t.parent = Parent{from, src->rev};
  } else {
    t.project = record_.project()->id;
    t.fps = fps > 0 ? fps : record_.project()->fps > 0 ? record_.project()->fps : 24;
    if (w > 0 && h > 0) {
      t.w = w;
      t.h = h;
    }
    t.start = textfmt::nominal(t.fps) * 3600;
    t.tracks = {trackOf("V1", "video"), trackOf("V2", "video"), trackOf("A1", "audio"),
                trackOf("A2", "audio")};
  }
  return addNamed(std::move(t), name);
}

TimelineStore::Record TimelineStore::adopt(const std::string& name, Timeline t) {
  t.project = record_.project()->id;
  return addNamed(std::move(t), name);
}

TimelineStore::Record TimelineStore::addNamed(Timeline t, const std::string& name) {
  t.name = name;
  for (int n = 1;; ++n) {
    std::string id = fmt::format("tl{}", n);
    if (tls_.contains(id) || gone_.contains(id) || idTaken(id)) continue;
    t.id = std::move(id);
    break;
  }
  t.updated = textfmt::RFC3339(std::chrono::system_clock::now());
  const std::string id = t.id;
  add(std::move(t));
  state& st = *tls_.at(id);
  (void)save(id, st, false, nullptr);
  emit_(Event{.type = "timelines"});
  return st.cur;
}

errs::Status TimelineStore::rename(const std::string& id, const std::string& name) {
  state* st = live(id);
  if (!st) return ErrNoTimeline();
  auto t = std::make_shared<Timeline>(Clone(*st->cur));
  t->name = name;
  st->cur = std::move(t);
  (void)save(id, *st, false, nullptr);
  emit_(Event{.type = "timelines"});
  return {};
}

errs::Status TimelineStore::remove(const std::string& id) {
  state* st = live(id);
  if (!st) return ErrNoTimeline();
  // The tombstone and the file's removal are what keep the timeline gone
  // at the next open, so the delete lands only when both did.
  const std::string tomb = file("timelines/" + id + ".deleted");
  auto refused = [&](const errs::Error& e) {
    return errs::Error(fmt::format("{} couldn't be deleted: {}", said(id), e.cause()));
  };
  if (errs::Status s = safefile::Write(tomb, "", 0644); !s) return refused(s.error());
  if (errs::Status s = files::remove(file("timelines/" + id + ".json")); !s) {
    (void)files::remove(tomb);
    return refused(s.error());
  }
  std::string what = said(id);
  // Its history's folder goes, so the states still on disk are read into
  // its steps first: a timeline brought back keeps its undo.
  readAll(id, *st);
  st->snaps.clear();
  st->named.clear();
  // The bytes kept for its next write go until it is brought back.
  st->written = {};
  gone_[id] = std::move(tls_.at(id));
  tls_.erase(id);
  std::erase(order_, id);
  if (moves_) moves_->dropped(id);
  emit_(Event{.type = "timelines"});
  if (errs::Status s = files::removeAll(file("history/" + id)); !s)
    return errs::Error(fmt::format("{} was deleted, but its history couldn't be removed: {}", what,
                                   s.error().cause()));
  return {};
}

errs::Status TimelineStore::undelete(const std::string& id) {
  auto it = gone_.find(id);
  if (it == gone_.end()) return ErrNoTimeline();
  if (tls_.contains(id)) return errs::Error(fmt::format("a timeline {} is there again", id));
  tls_[id] = std::move(it->second);
  gone_.erase(it);
  order_.push_back(id);
  (void)save(id, *tls_.at(id), false, nullptr);
  emit_(Event{.type = "timelines"});
  return {};
}

}  // namespace tulvo::engine
