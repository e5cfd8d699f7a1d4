// The timelines' files in the project folder: the timeline files, the step
// logs, and a timeline file that cannot be read at open.
#include <fmt/format.h>

#include <system_error>

#include "internal/engine/session/files.h"
#include "internal/engine/session/timeline_store.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"

namespace tulvo::engine {

std::string TimelineStore::said(const std::string& id) const {
  auto it = tls_.find(id);
  if (it != tls_.end() && !it->second->cur->name.empty())
    return "\u201c" + it->second->cur->name + "\u201d";
  return "timeline " + id;
}

errs::Status TimelineStore::save(const std::string& id, state& st, bool undo, const step* s) {
  settle(id, st);
  auto seq = stage(id, st, undo, s, st.written.encode(st.cur), nullptr);
  if (!seq) return seq.error();
  const safefile::Group::Landed how = group_.wait(*seq);
  if (s && !s->label.empty())
    folder_.saved("log/" + id, id, "The step log of " + said(id), how.lines);
  saved(id, how.files);
  if (!how.files) {
    errs::Error e(errs::Kind::io, *folder_.unsaved(id));
    forgetUnwritten(id, st);
    settle(id, st);
    return e;
  }
  return {};
}

errs::Result<safefile::Group::Seq> TimelineStore::stage(const std::string& id, state& st, bool undo,
                                                        const step* s, const Encoded& made,
                                                        std::function<void()> then) {
  folder_.sweptBefore("history/" + id);
  safefile::Group::Commit c;
  const std::string path = file("timelines/" + id + ".json");
  const safefile::Group::Seq after = st.pending.empty() ? 0 : st.pending.back().seq;
  // A history with no step holds no timeline to compare the file with, so
  // a timeline file that landed without its first step's history would
  // open under the revision before it: that history lands first, and a cut
  // between the two opens as a change outside the history.
  readSteps(id, st);
  const bool historyFirst = st.undo.size() + st.redo.size() == 1;
  errs::Status w;
  if (!historyFirst && !files::exists(file("history/" + id))) {
    // A new timeline's file lands before its history folder is made, so
    // that no history folder stands without its timeline.
    safefile::Group::Commit first;
    first.write(path, made.laid, 0644, made.laidFrom);
    w = group_.wait(group_.submit(std::move(first), after)).files;
  }
  if (w && historyFirst) w = saveHistory(id, st, made, c);
  if (w) {
    // Written over the file of the encoding it was made over, only what
    // changed since that one is written.
    c.write(path, made.laid, 0644, made.laidFrom);
    c.remove(file("timelines/" + id + ".deleted"));
    if (!historyFirst) w = saveHistory(id, st, made, c);
  }
  if (!w) {
    saved(id, w);
    return errs::Error(errs::Kind::io, *folder_.unsaved(id));
  }
  // A lost log line loses the record of who did what; it is said like a
  // save, and does not undo the step.
  if (s && !s->label.empty()) c.append(file("log/" + id + ".jsonl"), logLine(*s, undo), 0644);
  if (then) c.then(std::move(then));
  return group_.submit(std::move(c), after);
}

errs::Status TimelineStore::saveStep(const std::string& id, state& st, before was, bool undo,
                                     const step& s, const Encoded& made, const Event& e) {
  auto seq = stage(id, st, undo, &s, made, [emit = emit_, e] { emit(e); });
  if (!seq) {
    goBack(st, std::move(was));
    forgetUnwritten(id, st);
    // The timeline file may have been written before its history failed.
    (void)save(id, st, false, nullptr);
    return seq.error();
  }
  st.pending.push_back({*seq, !s.label.empty(), std::move(was)});
  if (defer_) {
    *defer_ = *seq;
    return {};
  }
  return landed(id, group_.wait(*seq));
}

errs::Status TimelineStore::landed(const std::string& id, const safefile::Group::Landed& how) {
  state* st = live(id);
  if (!how.files) return failed(id, st, how.files.error());
  return {};
}

void TimelineStore::settle(const std::string& id, state& st) {
  while (!st.pending.empty()) {
    state::inFlight& p = st.pending.front();
    const std::optional<safefile::Group::Landed> how = group_.ended(p.seq);
    if (!how) return;
    if (how->files) {
      saved(id, how->files);
      if (p.logged) folder_.saved("log/" + id, id, "The step log of " + said(id), how->lines);
      st.pending.pop_front();
      continue;
    }
    saved(id, how->files);
    st.failure = *folder_.unsaved(id);
    before was = std::move(p.was);
    st.pending.clear();
    goBack(st, std::move(was));
    forgetUnwritten(id, st);
    // What landed of the failed steps is written over with the state gone
    // back to.
    (void)save(id, st, false, nullptr);
    return;
  }
}

void TimelineStore::settleAll() {
  for (auto& [id, st] : tls_) settle(id, *st);
}

void TimelineStore::forgetUnwritten(const std::string& id, state& st) {
  // A record first named by a commit that failed has no state file: the
  // next commit that names it must write one.
  const std::string dir = file("history/" + id) + "/";
  std::erase_if(st.snaps, [&](const auto& snap) { return !files::exists(dir + snap.second); });
}

void TimelineStore::goBack(state& st, before was) {
  st.rev = was.rev;
  st.cur = std::move(was.cur);
  st.undo = std::move(was.undo);
  st.redo = std::move(was.redo);
  st.log = std::move(was.log);
}

errs::Error TimelineStore::failed(const std::string& id, const state* st,
                                  const errs::Error& why) const {
  if (st && !st->failure.empty()) return errs::Error(errs::Kind::io, st->failure);
  return errs::Error(errs::Kind::io,
                     "Changes to " + said(id) + " couldn't be saved: " + why.cause());
}

std::string TimelineStore::logLine(const step& s, bool undo) {
  // Saving the history wrote the same line into its record: the step's
  // commands are not copied and written out again.
  if (!s.logged.empty() && undo == !s.hasCommands()) return s.logged + '\n';
  StepInfo info = s.info();
  info.undo = undo;
  std::string line = jsonform::toJSON(info);
  line += '\n';
  return line;
}

void TimelineStore::saved(const std::string& id, const errs::Status& st) {
  folder_.saved(id, id, "Changes to " + said(id), st);
}

bool TimelineStore::idTaken(const std::string& id) const {
  if (files::exists(file("timelines/" + id + ".json")) || files::exists(file("history/" + id)) ||
      files::exists(file("snapshots/" + id)))
    return true;
  // A deleted timeline's step log stays, and a new timeline of that id
  // would carry on writing into it.
  if (files::exists(file("log/" + id + ".jsonl"))) return true;
  const std::string broken = id + ".json.broken-";
  for (const std::string& n : files::names(file("timelines")))
    if (n.starts_with(broken)) return true;
  return false;
}

void TimelineStore::leaveOut(const std::string& name, const errs::Error& err) {
  if (err.code() == std::errc::no_such_file_or_directory) return;
  const std::string id = name.substr(0, name.size() - 5);
  if (tls_.erase(id) > 0) std::erase(order_, id);
  std::string msg = fmt::format(
      "timelines/{} couldn't be read ({}): it was left where it is, and opens with the project "
      "once it can be read",
      name, err.cause());
  folder_.setAside(std::move(msg));
}

}  // namespace tulvo::engine
