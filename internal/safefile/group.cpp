#include "internal/safefile/group.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "internal/safefile/open.h"
#include "internal/safefile/write.h"

namespace tulvo::safefile {
namespace {

errs::Error systemError(std::string op, std::string path) {
  return errs::Error::System(std::move(op), std::move(path),
                             std::error_code(errno, std::generic_category()));
}

std::string folderOf(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  return dir.empty() ? "." : dir;
}

// Opens the file at path, if there is one, so that its blocks are freed
// when the handle is let go rather than by the rename or unlink that takes
// its name.
void hold(const std::string& path, std::vector<int>& held) {
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) held.push_back(fd);
}

// Appends bytes to the file open at fd; a write that stops part way is cut
// off again.
errs::Status appendTo(int fd, const std::string& path, std::string_view bytes) {
  // O_APPEND puts every write at the end, whatever else appended since.
  struct stat st {};
  const off_t start = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      errs::Error e = systemError("write", path);
      // A write that stopped part way (a full disk) would leave half a line
      // for the next one to be glued to.
      if (done > 0 && start >= 0) (void)::ftruncate(fd, start);
      return e;
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// The spares kept at most: each is as large as the file it held.
constexpr size_t kSpares = 16;
// The lineages kept at most: two texts a commit, for more commits than a
// timeline's history keeps states.
constexpr size_t kLineages = 1024;
// The ranges a lineage keeps at most; one that changed in more places is
// kept as changed everywhere, which only costs a compare.
constexpr size_t kLineageRanges = 64;

}  // namespace

Group::~Group() {
  std::lock_guard lock(spare_mu_);
  for (const spare& s : spares_) ::unlink(s.path.c_str());
  for (const spare& s : unsynced_) ::unlink(s.path.c_str());
}

Group::spare Group::takeSpare(const std::string& path, bool exact) {
  const std::string folder = folderOf(path);
  std::lock_guard lock(spare_mu_);
  // The newest first: its pages are the likeliest still in memory.
  for (auto it = spares_.rbegin(); it != spares_.rend(); ++it)
    if (exact ? it->held == path : it->folder == folder) {
      spare taken = std::move(*it);
      spares_.erase(std::next(it).base());
      return taken;
    }
  return {};
}

void Group::inherit(spare& s, const std::string& path) {
  auto it = texts_.find(path);
  if (it == texts_.end()) return;
  s.text = it->second;
  texts_.erase(it);
}

void Group::keepSpares(std::vector<spare> kept) {
  std::vector<spare> gone;
  {
    std::lock_guard lock(spare_mu_);
    for (spare& s : kept) spares_.push_back(std::move(s));
    for (; spares_.size() > kSpares; spares_.pop_front())
      gone.push_back(std::move(spares_.front()));
  }
  drop(std::move(gone));
}

void Group::drop(std::vector<spare> gone) {
  if (gone.empty()) return;
  freeing_.later([gone = std::move(gone)] {
    for (const spare& s : gone) ::unlink(s.path.c_str());
  });
}

namespace {

// What stands at a path: nothing, a regular file with no other name,
// which only its name reaches, or something else.
enum class Standing { missing, sole, other };
Standing standingAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Standing::missing : Standing::other;
  return S_ISREG(st.st_mode) && st.st_nlink == 1 ? Standing::sole : Standing::other;
}

}  // namespace

std::optional<Group::spare> Group::exchange(const std::string& tmp, const std::string& path,
                                            bool& missing) {
  const Standing at = standingAt(path);
  missing = at == Standing::missing;
  if (at != Standing::sole ||
      ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0)
    return std::nullopt;
  return spare{tmp, folderOf(path), path};
}

std::optional<Group::spare> Group::moveAside(const std::string& path, bool& missing) {
  const Standing at = standingAt(path);
  missing = at == Standing::missing;
  if (at != Standing::sole) return std::nullopt;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string tmp = TemporaryBeside(path);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, tmp.c_str(), RENAME_NOREPLACE) == 0)
      return spare{std::move(tmp), folderOf(path), path};
    if (errno != EEXIST) break;
  }
  return std::nullopt;
}

Group::Commit::Commit(Commit&& o) noexcept
    : files_(std::move(o.files_)),
      lines_(std::move(o.lines_)),
      removes_(std::move(o.removes_)),
      then_(std::move(o.then_)) {
  o.files_.clear();
}

Group::Commit::~Commit() {
  for (file& f : files_)
    if (!f.tmp.empty()) ::unlink(f.tmp.c_str());
}

void Group::Commit::write(std::string path, std::string bytes, mode_t mode) {
  write(std::move(path), std::make_shared<const std::string>(std::move(bytes)), mode);
}

void Group::Commit::write(std::string path, std::shared_ptr<const std::string> bytes, mode_t mode,
                          Lineage lineage) {
  files_.push_back({std::move(path), std::move(bytes), mode, std::move(lineage), "", {}});
}

void Group::Commit::append(std::string path, std::string line, mode_t mode) {
  lines_.push_back({std::move(path), std::move(line), mode});
}

void Group::Commit::remove(std::string path) { removes_.push_back(std::move(path)); }

Group::Seq Group::submit(Commit c, Seq after) {
  {
    std::lock_guard lock(lineage_mu_);
    for (const Commit::file& f : c.files_)
      if (f.lineage.serial)
        lineages_[f.lineage.serial] = {
            f.lineage.basis,
            f.lineage.changed.size() <= kLineageRanges
                ? f.lineage.changed
                : jsonform::Repeats{{0, std::numeric_limits<size_t>::max()}},
            f.bytes->size()};
    while (lineages_.size() > kLineages) lineages_.erase(lineages_.begin());
  }
  std::lock_guard lock(mu_);
  const Seq seq = ++next_;
  queue_.push_back({seq, after, std::move(c)});
  return seq;
}

std::optional<jsonform::Repeats> Group::changedSince(const Lineage& text, std::uint64_t serial) {
  if (!serial || text.basis < serial) return std::nullopt;
  jsonform::Repeats changed = text.changed;
  // Past the shortest text between, the link from it says nothing.
  size_t shortest = std::numeric_limits<size_t>::max();
  std::lock_guard lock(lineage_mu_);
  for (std::uint64_t at = text.basis; at != serial;) {
    auto it = lineages_.find(at);
    if (it == lineages_.end() || it->second.basis < serial || it->second.basis >= at)
      return std::nullopt;
    const lineage& l = it->second;
    changed.insert(changed.end(), l.changed.begin(), l.changed.end());
    shortest = std::min(shortest, l.size);
    at = l.basis;
  }
  if (shortest != std::numeric_limits<size_t>::max())
    changed.emplace_back(shortest, std::numeric_limits<size_t>::max());
  std::sort(changed.begin(), changed.end());
  jsonform::Repeats merged;
  for (const auto& [a, b] : changed)
    if (!merged.empty() && a <= merged.back().second)
      merged.back().second = std::max(merged.back().second, b);
    else
      merged.emplace_back(a, b);
  return merged;
}

const errs::Error* Group::failureOf(Seq seq) const {
  for (const auto& f : failed_)
    if (f.seq == seq) return &f.error;
  return nullptr;
}

Group::Landed Group::outcome(Seq seq) const {
  Landed out;
  if (const errs::Error* e = failureOf(seq)) out.files = *e;
  for (const auto& [at, e] : lost_lines_)
    if (at == seq) out.lines = e;
  return out;
}

std::optional<Group::Landed> Group::ended(Seq seq) const {
  std::lock_guard lock(mu_);
  if (seq > done_) return std::nullopt;
  return outcome(seq);
}

Group::Landed Group::wait(Seq seq) {
  std::unique_lock lock(mu_);
  while (done_ < seq) {
    if (!landing_ && !taken_.empty() && taken_.front()->staged) {
      std::shared_ptr<batch> b = std::move(taken_.front());
      taken_.pop_front();
      landing_ = true;
      // A commit written on top of one that failed fails with it; the
      // batch before may have failed while this one was staged.
      std::deque<queued> going;
      for (queued& q : b->commits) {
        if (const errs::Error* e = failureOf(q.after))
          failed_.push_back({q.seq, *e});
        else
          going.push_back(std::move(q));
      }
      const bool dropped = going.size() != b->commits.size();
      lock.unlock();
      std::vector<int> held;
      std::vector<Landed> landed(going.size());
      // What a dropped commit would have written last falls to the write
      // before it, not staged yet.
      errs::Status flushed = b->flushed;
      if (flushed && dropped) flushed = stage(going);
      if (!flushed)
        for (Landed& l : landed) l.files = flushed;
      else if (!going.empty())
        landed = land(going, held);
      // The callbacks run in commit order, before any later batch lands.
      for (size_t i = 0; i < going.size(); ++i)
        if (landed[i].files)
          for (auto& f : going[i].commit.then_) f();
      lock.lock();
      for (size_t i = 0; i < going.size(); ++i) {
        if (!landed[i].lines) lost_lines_.emplace_back(going[i].seq, landed[i].lines.error());
        if (!landed[i].files) failed_.push_back({going[i].seq, landed[i].files.error()});
      }
      landing_ = false;
      done_ = b->last;
      done_cv_.notify_all();
      // The temporary files of the commits that did not land go now, outside
      // the group's lock, and the files the batch replaced are let go once
      // its commits are answered.
      lock.unlock();
      going.clear();
      b.reset();
      if (!held.empty())
        freeing_.later([fds = std::move(held)] {
          for (int fd : fds) ::close(fd);
        });
      lock.lock();
      continue;
    }
    if (!staging_ && !queue_.empty()) {
      // The next batch's files are written while the one before lands.
      auto b = std::make_shared<batch>();
      b->commits = std::move(queue_);
      queue_.clear();
      b->last = b->commits.back().seq;
      taken_.push_back(b);
      staging_ = true;
      lock.unlock();
      errs::Status flushed = stage(b->commits);
      lock.lock();
      b->flushed = std::move(flushed);
      b->staged = true;
      staging_ = false;
      done_cv_.notify_all();
      continue;
    }
    done_cv_.wait(lock);
  }
  return outcome(seq);
}

std::map<std::string, std::pair<size_t, size_t>> Group::lastWrites(
    const std::deque<queued>& commits) {
  std::map<std::string, std::pair<size_t, size_t>> last;
  for (size_t i = 0; i < commits.size(); ++i)
    for (size_t j = 0; j < commits[i].commit.files_.size(); ++j)
      last[commits[i].commit.files_[j].path] = {i, j};
  return last;
}

errs::Status Group::stage(std::deque<queued>& commits) {
  const auto last = lastWrites(commits);
  std::vector<Commit::file*> writes;
  for (size_t i = 0; i < commits.size(); ++i)
    for (size_t j = 0; j < commits[i].commit.files_.size(); ++j) {
      Commit::file& f = commits[i].commit.files_[j];
      if (f.tmp.empty() && last.at(f.path) == std::pair{i, j}) writes.push_back(&f);
    }
  // Each write goes over the spare its own path left, else over another
  // in its folder, once every write has had its own.
  std::vector<spare> over(writes.size());
  for (bool exact : {true, false})
    for (size_t k = 0; k < writes.size(); ++k)
      if (over[k].path.empty()) over[k] = takeSpare(writes[k]->path, exact);
  // Each file is written and flushed beside the others: nothing is renamed
  // into place before it is on disk.
  std::vector<std::function<errs::Status()>> flushes;
  for (size_t k = 0; k < writes.size(); ++k)
    flushes.push_back([this, &f = *writes[k], old = std::move(over[k])] {
      auto staged = [&]() -> errs::Result<Staged> {
        if (!old.path.empty()) {
          // A spare holding an older text of this one's line needs only the
          // pages written that the texts between changed: just those when
          // it holds the text this one says it changed from, else those
          // compared first.
          const std::optional<jsonform::Repeats> since = changedSince(f.lineage, old.text.serial);
          const Known known{old.text.stamp, since ? &*since : nullptr,
                            f.lineage.basis == old.text.serial};
          if (auto reused = StageOver(old.path, *f.bytes, f.mode, since ? &known : nullptr))
            return reused;
          // Refused (held, or where leases are not had): freed apart, as
          // the files replaced are.
          drop({spare{old.path, "", "", {}}});
        }
        return Stage(f.path, *f.bytes, f.mode);
      }();
      if (!staged) return errs::Status(staged.error());
      f.tmp = staged->tmp;
      f.stamp = staged->stamp;
      return Settle(*staged);
    });
  return workers_.together(flushes);
}

std::vector<Group::Landed> Group::land(std::deque<queued>& batch, std::vector<int>& held) {
  std::vector<Landed> out(batch.size());
  const auto last = lastWrites(batch);
  auto lands = [&](size_t i, size_t j) {
    return last.at(batch[i].commit.files_[j].path) == std::pair{i, j};
  };

  // A failed rename fails the whole batch: a commit before it may have
  // left its file to a later write of the same file.
  std::set<std::string> folders;
  // The files replaced, spares once the folder syncs make their swaps
  // durable: a power cut before then may find the old name on them.
  std::vector<spare> replaced;
  for (size_t i = 0; i < batch.size(); ++i)
    for (size_t j = 0; j < batch[i].commit.files_.size(); ++j) {
      Commit::file& f = batch[i].commit.files_[j];
      if (!lands(i, j)) continue;
      bool missing = false;
      if (std::optional<spare> old = exchange(f.tmp, f.path, missing)) {
        inherit(*old, f.path);
        replaced.push_back(std::move(*old));
      } else {
        if (!missing) hold(f.path, held);
        if (errs::Status s = Rename(f.tmp, f.path, ::rename); !s) {
          for (Landed& l : out) l.files = s;
          drop(std::move(replaced));
          return out;
        }
      }
      f.tmp.clear();
      if (f.lineage.serial)
        texts_[f.path] = {f.lineage.serial, f.stamp};
      else
        texts_.erase(f.path);
      folders.insert(folderOf(f.path));
    }

  // The lines of the commits whose files are in place, each line file
  // opened once and synced through the same descriptor, then every folder
  // and line in one round.
  struct lineFile {
    int fd = -1;
    fileID id;
    std::vector<size_t> commits;
    errs::Status synced;
  };
  std::map<std::string, lineFile> appended;
  for (size_t i = 0; i < batch.size(); ++i)
    for (const Commit::line& l : batch[i].commit.lines_) {
      lineFile& file = appended[l.path];
      errs::Status s;
      if (file.fd < 0) {
        auto opened = Open(l.path, O_WRONLY | O_APPEND | O_CREAT, l.mode);
        struct stat st {};
        if (!opened) {
          s = opened.error();
        } else if (::fstat(*opened, &st) != 0) {
          s = systemError("fstat", l.path);
          ::close(*opened);
        } else {
          file.fd = *opened;
          file.id = {st.st_dev, st.st_ino};
        }
      }
      if (s) s = appendTo(file.fd, l.path, l.text);
      if (!s) {
        if (out[i].lines) out[i].lines = s;
        continue;
      }
      file.commits.push_back(i);
    }
  std::erase_if(appended, [](auto& a) {
    if (!a.second.commits.empty()) return false;
    if (a.second.fd >= 0) ::close(a.second.fd);
    return true;
  });
  // A line file whose name is on disk in its folder already needs only its
  // own sync; one made or replaced since needs its folder's too.
  for (const auto& [path, file] : appended)
    if (auto it = named_.find(path); it == named_.end() || !(it->second == file.id))
      folders.insert(folderOf(path));
  std::vector<std::function<errs::Status()>> syncs;
  for (const std::string& dir : folders) syncs.push_back([dir] { return SyncFolder(dir); });
  for (auto& [path, file] : appended)
    syncs.push_back([&path, &file] {
      file.synced = SyncClosing(file.fd, path);
      return errs::Status{};
    });
  if (errs::Status s = workers_.together(syncs); !s) {
    for (Landed& l : out) l.files = s;
    drop(std::move(replaced));
    return out;
  }
  for (auto it = unsynced_.begin(); it != unsynced_.end();)
    if (folders.contains(it->folder)) {
      replaced.push_back(std::move(*it));
      it = unsynced_.erase(it);
    } else {
      ++it;
    }
  keepSpares(std::move(replaced));
  for (const auto& [path, file] : appended) {
    if (!file.synced) {
      for (size_t i : file.commits)
        if (out[i].lines) out[i].lines = file.synced;
    } else {
      named_[path] = file.id;
    }
  }

  for (size_t i = 0; i < batch.size(); ++i)
    for (const std::string& path : batch[i].commit.removes_) {
      bool missing = false;
      if (std::optional<spare> aside = moveAside(path, missing)) {
        inherit(*aside, path);
        unsynced_.push_back(std::move(*aside));
        continue;
      }
      texts_.erase(path);
      if (missing) continue;
      hold(path, held);
      ::unlink(path.c_str());
    }
  if (unsynced_.size() > kSpares) {
    const auto past = unsynced_.begin() + static_cast<ptrdiff_t>(unsynced_.size() - kSpares);
    drop({std::make_move_iterator(unsynced_.begin()), std::make_move_iterator(past)});
    unsynced_.erase(unsynced_.begin(), past);
  }
  return out;
}

errs::Status Append(const std::string& path, std::string_view bytes, mode_t mode) {
  auto opened = Open(path, O_WRONLY | O_APPEND | O_CREAT, mode);
  if (!opened) return opened.error();
  const int fd = *opened;
  errs::Status s = appendTo(fd, path, bytes);
  if (::close(fd) != 0 && s) return systemError("close", path);
  return s;
}

}  // namespace tulvo::safefile
