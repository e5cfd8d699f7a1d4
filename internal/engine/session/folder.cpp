// The engine's files in the project folder: where they are, what happens
// to files that cannot be used, and the record of saves that failed.
#include "internal/engine/session/folder.h"

#include <fmt/format.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "internal/engine/session/files.h"
#include "internal/logtail/log.h"
#include "internal/safefile/open.h"
#include "internal/safefile/write.h"

namespace tulvo::engine {

Folder::Folder(std::string dir, Emit emit)
    : dir_(std::move(dir)), emit_(std::move(emit)), sweep_(std::make_shared<sweep>()) {
  sweep_->dir = dir_;
}

void Folder::saved(const std::string& key, const std::string& timeline, const std::string& subject,
                   const errs::Status& st) {
  if (st) {
    unsaved_.erase(key);
    return;
  }
  logtail::Logf("project {}: {} couldn't be saved: {}", dir_, subject, st.error().message());
  // The cause alone: the file's path is the subject already.
  std::string msg = fmt::format("{} couldn't be saved: {}", subject, st.error().cause());
  unsaved_[key] = msg;
  Event e;
  e.type = "warning";
  e.timeline = timeline;
  e.error = std::move(msg);
  emit_(e);
}

const std::string* Folder::unsaved(const std::string& key) const {
  auto it = unsaved_.find(key);
  return it == unsaved_.end() ? nullptr : &it->second;
}

void Folder::setAside(std::string msg) {
  logtail::Logf("project {}: {}", dir_, msg);
  setAside_.push_back(std::move(msg));
}

std::vector<std::string> Folder::problems() const {
  std::vector<std::string> out = setAside_;
  for (const auto& [key, msg] : unsaved_) out.push_back(msg);
  return out;
}

void Folder::putAside(const std::string& name, const std::string& reason) {
  const std::string shown = "timelines/" + name;
  const std::string moved = shown + ".broken-" + files::stamp(std::chrono::system_clock::now());
  std::string msg;
  if (::rename(file(shown).c_str(), file(moved).c_str()) == 0)
    msg = fmt::format("{} can't be opened ({}): it was moved to {}, and its history kept", shown,
                      reason, moved);
  else
    msg = fmt::format("{} can't be opened ({}), and was left out where it is", shown, reason);
  setAside(std::move(msg));
}

void Folder::historyUnread(const std::string& id, const errs::Error& err, size_t states) {
  if (err.code() == std::errc::no_such_file_or_directory) {
    if (states > 0)
      setAside(fmt::format(
          "The undo history of {} can't be read (history/{}/index.json is missing, though {} "
          "state files are there): it starts afresh, and they are left where they are",
          id, id, states));
    return;
  }
  setAside(
      fmt::format("The undo history of {} can't be read (history/{}/index.json: {}): it starts "
                  "afresh",
                  id, id, err.cause()));
}

namespace {

// Removes the temporary files a write cut short by a crash left in the
// folder: nothing reads those, and a half-written one is no use to anyone.
// Any target's, or the one target's; until stop is set.
void sweepFolder(const std::string& dir, const std::string& target,
                 const std::atomic<bool>* stop = nullptr) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    // Every temporary name starts with a dot; most names in a history
    // don't, and are passed over as they are.
    if (e->d_name[0] != '.') continue;
    const std::string n = e->d_name;
    const bool ours =
        target.empty() ? !safefile::TemporaryTarget(n).empty() : safefile::TemporaryOf(n, target);
    if (ours) (void)files::remove(dir + "/" + n);
  }
  ::closedir(d);
}

}  // namespace

void Folder::sweepTemporaries() {
  sweepFolder(dir_, "project.tulvo");
  sweepFolder(file("timelines"), "");
  sweepFolder(file("proposals"), "");
}

void Folder::sweepHistories() {
  // Listing the folder of a long history costs about what reading its
  // index does: these are left out of the open's way.
  sweep_->running = true;
  std::thread([s = sweep_] {
    // Housekeeping, at the lowest priority: it takes little of the time
    // the editor could use.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    for (const char* kind : {"history", "snapshots"})
      for (const std::string& id : files::names(s->dir + "/" + kind)) {
        const std::string rel = std::string(kind) + "/" + id;
        {
          std::lock_guard lock(s->mu);
          if (s->stop) break;
          if (!s->claimed.insert(rel).second) continue;
          s->now = rel;
        }
        sweepFolder(s->dir + "/" + rel, "", &s->stop);
        {
          std::lock_guard lock(s->mu);
          s->now.clear();
        }
        s->moved.notify_all();
      }
    {
      std::lock_guard lock(s->mu);
      s->running = false;
    }
    s->moved.notify_all();
  }).detach();
}

void Folder::sweptBefore(const std::string& rel) {
  std::unique_lock lock(sweep_->mu);
  sweep_->moved.wait(lock, [&] { return sweep_->now != rel; });
  if (!sweep_->running || sweep_->stop || !sweep_->claimed.insert(rel).second) return;
  lock.unlock();
  sweepFolder(file(rel), "");
}

void Folder::stopSweeping() {
  // The thread looks at stop before each folder and file, so it ends soon.
  // It must have ended by the time the engine is gone: a process that
  // forks then (the crash test does) must not copy it holding a lock.
  std::unique_lock lock(sweep_->mu);
  sweep_->stop = true;
  sweep_->moved.wait(lock, [this] { return !sweep_->running; });
}

namespace {

// Where the whole lines of the file end: past its last line feed, 0 when it
// has none, or its size when it is empty or ends in one. Read backwards
// from the end, a block at a time, so a long log is not read whole.
off_t wholeLines(int fd, off_t size) {
  char buf[65536];
  for (off_t end = size; end > 0;) {
    const off_t from = end > off_t{sizeof buf} ? end - off_t{sizeof buf} : 0;
    const ssize_t n = ::pread(fd, buf, static_cast<size_t>(end - from), from);
    if (n != end - from) return size;  // unreadable: left as it is
    for (ssize_t i = n; i > 0; --i)
      if (buf[i - 1] == '\n') return from + i;
    end = from;
  }
  return 0;
}

}  // namespace

void Folder::mendStepLogs() {
  // A kill in the middle of an append can leave half a line at the end of a
  // step log (the kernel may stop a write between pages); the next line
  // would be glued to it, so the half line goes. Its step was never
  // answered as made, since the line is written before the answer.
  for (const std::string& n : files::names(file("log"))) {
    if (!n.ends_with(".jsonl")) continue;
    const std::string path = file("log/" + n);
    auto opened = safefile::Open(path, O_RDWR);
    if (!opened) continue;
    struct stat st {};
    if (::fstat(*opened, &st) == 0) {
      const off_t keep = wholeLines(*opened, st.st_size);
      if (keep < st.st_size && ::ftruncate(*opened, keep) != 0)
        logtail::Logf("project {}: log/{} ends in half a line that couldn't be cut off: {}", dir_,
                      n, std::strerror(errno));
    }
    ::close(*opened);
  }
}

}  // namespace tulvo::engine
