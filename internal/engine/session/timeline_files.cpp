// The timelines' files in the project folder: the timeline files, the step
// logs, and a timeline file that cannot be read at open.
#include <fmt/format.h>

#include <system_error>

#include "internal/engine/session/files.h"
#include "internal/engine/session/timeline_store.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/safefile/write.h"

namespace tulvo::engine {

std::string TimelineStore::said(const std::string& id) const {
  auto it = tls_.find(id);
  if (it != tls_.end() && !it->second->cur->name.empty())
    return "\u201c" + it->second->cur->name + "\u201d";
  return "timeline " + id;
}

errs::Status TimelineStore::save(const std::string& id, state& st, bool undo, const step* s) {
  const std::string compact = jsonform::toJSON(*st.cur);
  laid_.clear();
  laid_.reserve(compact.size() + compact.size() / 2);
  jsonform::layOut(compact, laid_);
  errs::Status w = safefile::Write(file("timelines/" + id + ".json"), laid_, 0644);
  if (w) {
    (void)files::remove(file("timelines/" + id + ".deleted"));
    w = saveHistory(id, st, &compact);
  }
  saved(id, w);
  if (!w) return errs::Error(errs::Kind::io, *folder_.unsaved(id));
  if (s && !s->label.empty()) {
    // A lost log line loses the record of who did what; say so like a save.
    folder_.saved("log/" + id, id, "The step log of " + said(id), appendLog(id, *s, undo));
  }
  return {};
}

errs::Status TimelineStore::saveStep(const std::string& id, state& st, before was, bool undo,
                                     const step& s) {
  errs::Status w = save(id, st, undo, &s);
  if (w) return {};
  st.rev = was.rev;
  st.cur = std::move(was.cur);
  st.undo = std::move(was.undo);
  st.redo = std::move(was.redo);
  st.log = std::move(was.log);
  // The timeline file may have been written before its history failed.
  (void)save(id, st, false, nullptr);
  return w;
}

errs::Status TimelineStore::appendLog(const std::string& id, const step& s, bool undo) {
  StepInfo info = s.info();
  info.undo = undo;
  std::string line = jsonform::toJSON(info);
  line += '\n';
  return files::append(file("log/" + id + ".jsonl"), line, 0644);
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
