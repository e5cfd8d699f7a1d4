// The engine's files in the project folder: the project file, the timeline
// files, the step logs, and what happens to files that cannot be used.
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/files.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"

namespace tulvo::engine {
namespace {

// The reason of a failed save: the cause of an error about a path, else
// the whole text.
std::string reasonOf(const errs::Error& e) { return e.cause(); }

}  // namespace

errs::Result<Project> ReadProject(const std::string& dir) {
  auto bytes = safefile::Read(dir + "/project.tulvo");
  if (!bytes) return bytes.error();
  Project p;
  if (errs::Status s = jsonform::fromJSON(*bytes, p); !s)
    return errs::Error("the project file can't be read", "", s.error());
  return p;
}

std::string Engine::said(const std::string& id) const {
  auto it = tls_.find(id);
  if (it != tls_.end() && !it->second->cur->name.empty())
    return "\u201c" + it->second->cur->name + "\u201d";
  return "timeline " + id;
}

errs::Status Engine::SaveProject() {
  std::lock_guard lock(mu_);
  return saveProject();
}

errs::Status Engine::saveProject() {
  // The format key goes first, before the record's own keys.
  const std::string compact = jsonform::toJSON(*project_);
  std::string rec = std::string("{\"format\":") + '"' + kProjectFormat + "\"," + compact.substr(1);
  const errs::Status st = safefile::Write(file("project.tulvo"), jsonform::layOut(rec), 0644);
  saved("", st);
  return st;
}

void Engine::save(const std::string& id, state& st, bool undo, const step* s) {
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
  if (w && s && !s->label.empty()) {
    // A lost log line loses the record of who did what; say so like a save.
    savedAs("log/" + id, id, "The step log of " + said(id), appendLog(id, *s, undo));
  }
}

errs::Status Engine::appendLog(const std::string& id, const step& s, bool undo) {
  StepInfo info = s.info();
  info.undo = undo;
  std::string line = jsonform::toJSON(info);
  line += '\n';
  return files::append(file("log/" + id + ".jsonl"), line, 0644);
}

void Engine::saved(const std::string& id, const errs::Status& st) {
  savedAs(id, id, "Changes to " + (id.empty() ? std::string("the project") : said(id)), st);
}

void Engine::savedAs(const std::string& key, const std::string& timeline,
                     const std::string& subject, const errs::Status& st) {
  if (st) {
    unsaved_.erase(key);
    return;
  }
  logtail::Logf("project {}: {} couldn't be saved: {}", dir_, subject, st.error().message());
  std::string msg = fmt::format("{} couldn't be saved: {}", subject, reasonOf(st.error()));
  unsaved_[key] = msg;
  Event e;
  e.type = "warning";
  e.timeline = timeline;
  e.error = std::move(msg);
  emit(e);
}

bool Engine::idTaken(const std::string& id) const {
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

void Engine::putAside(const std::string& name, const std::string& reason) {
  const std::string shown = "timelines/" + name;
  const std::string moved = shown + ".broken-" + files::stamp(std::chrono::system_clock::now());
  std::string msg;
  if (::rename(file(shown).c_str(), file(moved).c_str()) == 0)
    msg = fmt::format("{} can't be opened ({}): it was moved to {}, and its history kept", shown,
                      reason, moved);
  else
    msg = fmt::format("{} can't be opened ({}), and was left out where it is", shown, reason);
  logtail::Logf("project {}: {}", dir_, msg);
  setAside_.push_back(std::move(msg));
}

void Engine::leaveOut(const std::string& name, const errs::Error& err) {
  if (err.code() == std::errc::no_such_file_or_directory) return;
  const std::string id = name.substr(0, name.size() - 5);
  if (tls_.erase(id) > 0) std::erase(order_, id);
  std::string msg = fmt::format(
      "timelines/{} couldn't be read ({}): it was left where it is, and opens with the project "
      "once it can be read",
      name, err.cause());
  logtail::Logf("project {}: {}", dir_, msg);
  setAside_.push_back(std::move(msg));
}

void Engine::sweepTemporaries() {
  // A write cut short by a crash leaves its temporary file behind; nothing
  // reads those, and a half-written one is no use to anyone.
  auto sweep = [](const std::string& dir, bool anyTarget) {
    for (const std::string& n : files::names(dir)) {
      const bool ours = anyTarget ? !safefile::TemporaryTarget(n).empty()
                                  : safefile::TemporaryOf(n, "project.tulvo");
      if (ours) (void)files::remove(dir + "/" + n);
    }
  };
  sweep(dir_, false);
  sweep(file("timelines"), true);
  for (const char* kind : {"history", "snapshots"})
    for (const std::string& id : files::names(file(kind))) sweep(file(kind) + "/" + id, true);
}

namespace {

// Whether a file is empty or ends in a line feed; only its last byte is read.
bool endsWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat st {};
  char last = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1)
    last = '\n';
  ::close(fd);
  return last == '\n';
}

}  // namespace

void Engine::mendStepLogs() {
  // A kill in the middle of an append can leave half a line at the end of a
  // step log (the kernel may stop a write between pages); the next line
  // would be glued to it, so the half line goes. Its step was never
  // answered as made, since the line is written before the answer.
  for (const std::string& n : files::names(file("log"))) {
    if (!n.ends_with(".jsonl")) continue;
    const std::string path = file("log/" + n);
    if (endsWhole(path)) continue;
    auto text = safefile::Read(path);
    if (!text) continue;
    const size_t cut = text->rfind('\n');
    const off_t keep = cut == std::string::npos ? 0 : static_cast<off_t>(cut + 1);
    if (::truncate(path.c_str(), keep) != 0)
      logtail::Logf("project {}: log/{} ends in half a line that couldn't be cut off: {}", dir_, n,
                    std::strerror(errno));
  }
}

}  // namespace tulvo::engine
