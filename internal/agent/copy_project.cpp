/*
 * Goes through the top level of a project once and gives each entry one of three treatments by its
 * name: copied in full, rebuilt as a folder of symlinks, or skipped. CopyProject does the walk,
 * copyWhole recurses through folders down to copyFile, and linkEach stays one level deep. Errors
 * travel up as a Status that tests false, and the first one ends each loop on its way.
 */
#include "internal/agent/copy_project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string_view>

#include "internal/safefile/entries.h"
#include "internal/safefile/write.h"

namespace tulvo::agent {

namespace fs = std::filesystem;

namespace {

// Matched with case and only at the project's top level, so claude.md stays behind while a regular
// file of any name inside timelines is copied.
const std::set<std::string, std::less<>> kWhole{"project.tulvo", "timelines", "luts", ".claude",
                                                "CLAUDE.md"};
const std::set<std::string, std::less<>> kLinked{"Media", "cache"};

// Takes the errno value as an argument, so a caller can save it before a cleanup call changes it.
errs::Error sysError(std::string op, const fs::path& path, int err) {
  return errs::Error::System(std::move(op), path.string(), std::error_code(err, std::generic_category()));
}

errs::Status makeDir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return sysError("mkdir", dir, errno);
  return {};
}

errs::Status copyFile(const fs::path& from, const fs::path& to) {
  // O_NOFOLLOW makes the open fail if a link took the file's place after copyWhole looked at it,
  // and O_NONBLOCK keeps a pipe there from waiting for a writer.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return sysError("open", from, errno);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    // close may set errno itself, so the reason for the failed open is kept first.
    const int err = errno;
    ::close(in);
    return sysError("create", to, err);
  }
  errs::Status st;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      st = sysError("read", from, errno);
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked: if 40000 of 65536 go out, the next round sends the
    // other 25536.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        st = sysError("write", to, errno);
        break;
      }
      done += w;
    }
    // The break above leaves only the write loop; this one ends the reading too.
    if (!st) break;
  }
  ::close(in);
  // Some file systems report a failed write only at close. An earlier error is kept, as it is the
  // cause.
  if (::close(out) != 0 && st) st = sysError("close", to, errno);
  return st;
}

// Folders made again, regular files copied, anything else left out.
errs::Status copyWhole(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Looks at the entry itself and not at a link's target, so a link is neither file nor folder
  // below and is left out.
  const fs::file_status st = fs::symlink_status(from, ec);
  if (ec) return errs::Error::System("stat", from.string(), ec);
  if (fs::is_regular_file(st)) return copyFile(from, to);
  if (!fs::is_directory(st)) return {};
  if (auto made = makeDir(to); !made) return made;
  auto entries = safefile::SortedEntries(from, ec);
  if (ec) return errs::Error::System("read", from.string(), ec);
  for (const auto& entry : entries)
    if (auto copied = copyWhole(entry.path(), to / entry.path().filename()); !copied) return copied;
  return {};
}

errs::Status linkEach(const fs::path& from, const fs::path& to) {
  if (auto made = makeDir(to); !made) return made;
  std::error_code ec;
  auto entries = safefile::SortedEntries(from, ec);
  if (ec) return errs::Error::System("read", from.string(), ec);
  for (const auto& entry : entries) {
    const fs::path link = to / entry.path().filename();
    // symlink never replaces an existing name, so a link left by an earlier copy ends this one
    // with an error.
    if (::symlink(entry.path().c_str(), link.c_str()) != 0) return sysError("symlink", link, errno);
  }
  return {};
}

}  // namespace

errs::Status CopyProject(const std::string& from, const std::string& to) {
  std::error_code ec;
  // Checked before anything is made, so a wrong folder leaves no target behind.
  if (!fs::exists(fs::path(from) / "project.tulvo", ec))
    return errs::Error(errs::Kind::notFound, "there is no project in " + from);
  auto entries = safefile::SortedEntries(from, ec);
  if (ec) return errs::Error::System("read", from, ec);
  if (auto made = safefile::MakeDirs(to, 0755); !made) return made;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    errs::Status st;
    if (kWhole.contains(name))
      st = copyWhole(entry.path(), fs::path(to) / name);
    else if (kLinked.contains(name))
      st = linkEach(entry.path(), fs::path(to) / name);
    if (!st) return st;
  }
  return {};
}

}  // namespace tulvo::agent
