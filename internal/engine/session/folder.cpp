// The engine's files in the project folder: where they are, what happens
// to files that cannot be used, and the record of saves that failed.
#include "internal/engine/session/folder.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "internal/engine/session/files.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"

namespace tulvo::engine {

Folder::Folder(std::string dir, Emit emit) : dir_(std::move(dir)), emit_(std::move(emit)) {}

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

void Folder::sweepTemporaries() {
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
  sweep(file("proposals"), true);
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

void Folder::mendStepLogs() {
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
