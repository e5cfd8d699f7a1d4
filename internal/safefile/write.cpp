#include "internal/safefile/write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

namespace tulvo::safefile {
namespace {

// Renames fail while another program holds the target open; 11 attempts,
// waiting 10 ms more after each failure, give it up to 550 ms.
constexpr int kRenameAttempts = 11;
constexpr std::chrono::milliseconds kRenameBackoff{10};

// Random temporary names rarely collide; a few fresh draws settle it.
constexpr int kCreateAttempts = 10;

errs::Error systemError(std::string op, std::string path) {
  return errs::Error::System(std::move(op), std::move(path),
                             std::error_code(errno, std::generic_category()));
}

std::string randomDecimal() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return std::to_string(gen());
}

// The temporary file: removed when the write does not go through.
struct Temp {
  std::string path;
  int fd = -1;
  bool committed = false;
  ~Temp() {
    if (fd >= 0) ::close(fd);
    if (!committed) ::unlink(path.c_str());
  }
};

// Writes bytes[from, to) at the same place in the file.
bool writeRange(int fd, std::string_view bytes, size_t from, size_t to) {
  for (size_t done = from; done < to;) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, to - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes all of bytes from the start of the file.
bool writeAt(int fd, std::string_view bytes) { return writeRange(fd, bytes, 0, bytes.size()); }

constexpr size_t kPage = 4096;
// Read back at a time to be compared.
constexpr size_t kChunk = 16 * kPage;
// Pages in a row found changed after which the rest is written unread: past
// an insertion every byte has moved.
constexpr size_t kChangedRun = 64;

// Writes bytes from the start of a file whose first had bytes were synced
// before, leaving alone the pages that already hold theirs, so that the
// flush writes only the pages that changed: an edit of a long file changes
// few. Only pages in memory are compared; the rest are written unread.
// within, when given, holds every byte that may differ (ranges [from, to),
// in order): the pages outside it are left unread.
bool writeChanged(int fd, std::string_view bytes, size_t had,
                  const std::vector<std::pair<size_t, size_t>>* within) {
  const size_t common = std::min(had, bytes.size());
  std::array<char, kChunk> was;
  size_t dirty = 0, run = 0;  // dirty: the start of the pages to write
  // [from, to) holds its bytes already: the pages before it are written.
  auto same = [&](size_t from, size_t to) {
    if (dirty < from && !writeRange(fd, bytes, dirty, from)) return false;
    dirty = to;
    run = 0;
    return true;
  };
  // Compares the pages of [lo, hi), lo on a page's start.
  auto compare = [&](size_t lo, size_t hi) {
    for (size_t at = lo; at < hi && run < kChangedRun;) {
      const size_t n = std::min(kChunk, hi - at);
      iovec v{was.data(), n};
      const ssize_t got = ::preadv2(fd, &v, 1, static_cast<off_t>(at), RWF_NOWAIT);
      if (got < 0 && errno == EINTR) continue;
      const size_t have = got > 0 ? static_cast<size_t>(got) : 0;
      for (size_t p = 0; p < n && run < kChangedRun; p += kPage) {
        const size_t len = std::min(kPage, n - p);
        if (p + len <= have && std::memcmp(was.data() + p, bytes.data() + at + p, len) == 0) {
          if (!same(at + p, at + p + len)) return false;
        } else {
          ++run;
        }
      }
      at += n;
    }
    return true;
  };
  if (!within) {
    if (!compare(0, common)) return false;
  } else {
    size_t at = 0;  // past the pages looked at
    for (const auto& [a, b] : *within) {
      const size_t lo = std::max(at, a / kPage * kPage);
      const size_t hi = b >= common ? common : std::min(common, (b + kPage - 1) / kPage * kPage);
      if (lo >= common) break;
      if (lo >= hi) continue;
      if (at < lo && !same(at, lo)) return false;
      run = 0;
      if (!compare(lo, hi)) return false;
      at = hi;
    }
    if (at < common && !same(at, common)) return false;
  }
  return writeRange(fd, bytes, dirty, bytes.size());
}

// Writes bytes from the start of a file whose first had bytes differ from
// them only within changed: the pages those ranges touch, and the rest from
// the page where the shorter of the two ends.
bool writeKnown(int fd, std::string_view bytes, size_t had,
                const std::vector<std::pair<size_t, size_t>>& changed) {
  const size_t common = std::min(had, bytes.size());
  auto pageUp = [&](size_t at) { return std::min(bytes.size(), (at + kPage - 1) / kPage * kPage); };
  // Pages in a row go in one write.
  size_t from = 0, to = 0;
  auto add = [&](size_t lo, size_t hi) {
    if (lo <= to) {
      to = std::max(to, hi);
      return true;
    }
    const bool wrote = writeRange(fd, bytes, from, to);
    from = lo;
    to = hi;
    return wrote;
  };
  for (const auto& [a, b] : changed) {
    if (a >= common) break;
    if (!add(a / kPage * kPage, pageUp(std::min(b, common)))) return false;
  }
  return add(common / kPage * kPage, bytes.size()) && writeRange(fd, bytes, from, to);
}

// Past this many ranges that may differ, going over them one by one (a
// write and perhaps a read back each) costs more than writing the rest of
// the file from the first of them on.
constexpr size_t kManyRanges = 64;

// Writes bytes from the page of the first byte that may differ on.
bool writeFromFirst(int fd, std::string_view bytes, size_t had,
                    const std::vector<std::pair<size_t, size_t>>& changed) {
  const size_t first = std::min({had, bytes.size(), changed.front().first});
  return writeRange(fd, bytes, first / kPage * kPage, bytes.size());
}

// The stamp of an open file, or an unknown one.
Stamp stampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return {st.st_ino, st.st_size, st.st_mtim};
}

}  // namespace

errs::Status Write(const std::string& path, std::string_view bytes, mode_t mode) {
  return Write(path, bytes, mode, ::rename);
}

errs::Status Write(const std::string& path, std::string_view bytes, mode_t mode,
                   FolderFlush flush) {
  return Write(path, bytes, mode, ::rename, flush);
}

std::string TemporaryBeside(const std::string& path) {
  const std::filesystem::path target(path);
  return (target.parent_path() /
          ("." + target.filename().string() + "." + randomDecimal() + ".tmp"))
      .string();
}

errs::Result<Staged> Stage(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string tmp;
  int fd = -1;
  for (int i = 0; i < kCreateAttempts && fd < 0; ++i) {
    tmp = TemporaryBeside(path);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return systemError("open", tmp);
  Temp t{tmp, fd};

  if (!writeAt(t.fd, bytes)) return systemError("write", tmp);
  // Set the mode on the open file, so the flush carries it too and the
  // umask plays no part.
  if (::fchmod(t.fd, mode) != 0) return systemError("chmod", tmp);
  t.committed = true;
  Staged out{tmp, t.fd, false, stampOf(t.fd)};
  t.fd = -1;
  return out;
}

errs::Result<Staged> StageOver(const std::string& spare, std::string_view bytes, mode_t mode,
                               const Known* known) {
  const int fd = ::open(spare.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return systemError("open", spare);
  auto refuse = [&](std::string op) {
    errs::Error e = systemError(std::move(op), spare);
    ::close(fd);
    return e;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse("stat");
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
    errno = EBUSY;
    return refuse("reuse");
  }
  // A write lease is granted only while no other descriptor or mapping
  // holds the file; once let go, only this temporary name reaches it.
  // Taking it names this process as the one to signal should an open
  // break it; nobody is named at once, so a stray open of the temporary
  // name only waits the moment until it is let go.
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return refuse("lease");
  (void)::fcntl(fd, F_SETOWN, 0);
  (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
  const size_t had = static_cast<size_t>(st.st_size);
  const bool asStamped =
      known && known->changed && Stamp{st.st_ino, st.st_size, st.st_mtim} == known->was;
  const bool wrote = !asStamped ? writeChanged(fd, bytes, had, nullptr)
                     : known->changed->size() > kManyRanges
                         ? writeFromFirst(fd, bytes, had, *known->changed)
                     : known->exact ? writeKnown(fd, bytes, had, *known->changed)
                                    : writeChanged(fd, bytes, had, known->changed);
  if (!wrote) return refuse("write");
  if (st.st_size > static_cast<off_t>(bytes.size()) &&
      ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
    return refuse("truncate");
  const bool sameMode = (st.st_mode & 07777) == mode;
  if (!sameMode && ::fchmod(fd, mode) != 0) return refuse("chmod");
  return Staged{spare, fd, sameMode, stampOf(fd)};
}

errs::Status Settle(Staged& staged) {
  const int fd = staged.fd;
  staged.fd = -1;
  if ((staged.dataOnly ? ::fdatasync(fd) : ::fsync(fd)) != 0) {
    errs::Error e = systemError("sync", staged.tmp);
    ::close(fd);
    return e;
  }
  if (::close(fd) != 0) return systemError("close", staged.tmp);
  return {};
}

errs::Status Rename(const std::string& tmp, const std::string& path, const RenameFunc& rename) {
  for (int attempt = 1;; ++attempt) {
    if (rename(tmp.c_str(), path.c_str()) == 0) return {};
    if (attempt == kRenameAttempts) return systemError("rename", tmp + " " + path);
    std::this_thread::sleep_for(kRenameBackoff * attempt);
  }
}

errs::Status SyncClosing(int fd, const std::string& path) {
  if (::fsync(fd) != 0) {
    errs::Error e = systemError("sync", path);
    ::close(fd);
    return e;
  }
  ::close(fd);
  return {};
}

errs::Status SyncFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return systemError("open", dir);
  return SyncClosing(fd, dir);
}

errs::Status Write(const std::string& path, std::string_view bytes, mode_t mode,
                   const RenameFunc& rename, FolderFlush flush) {
  auto staged = Stage(path, bytes, mode);
  if (!staged) return staged.error();
  errs::Status w = Settle(*staged);
  if (w) w = Rename(staged->tmp, path, rename);
  if (!w) {
    ::unlink(staged->tmp.c_str());
    return w;
  }
  if (flush == FolderFlush::later) return {};
  // The new file is already in place, so a failed folder flush changes
  // nothing here.
  const std::string dir = std::filesystem::path(path).parent_path().string();
  (void)SyncFolder(dir.empty() ? "." : dir);
  return {};
}

std::string TemporaryTarget(const std::string& name) {
  const std::string end = ".tmp";
  if (name.size() < 1 + 1 + 1 + 1 + end.size() || name[0] != '.' ||
      name.compare(name.size() - end.size(), end.size(), end) != 0)
    return "";
  const std::string mid = name.substr(1, name.size() - 1 - end.size());
  const auto dot = mid.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == mid.size()) return "";
  for (size_t i = dot + 1; i < mid.size(); ++i)
    if (mid[i] < '0' || mid[i] > '9') return "";
  return mid.substr(0, dot);
}

bool TemporaryOf(const std::string& name, const std::string& target) {
  return !target.empty() && TemporaryTarget(name) == target;
}

errs::Status MakeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty()) return {};
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    errno = ENOTDIR;
    return systemError("mkdir", dir);
  }
  const auto slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0)
    if (errs::Status s = MakeDirs(dir.substr(0, slash), mode); !s) return s;
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return systemError("mkdir", dir);
  return {};
}

}  // namespace tulvo::safefile
