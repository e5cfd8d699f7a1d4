/*
 * Replaces a program's folder with the contents of a signed package. install_package checks the
 * signature and the folder's marker, has unpacked build the new folder as a sibling, and then
 * moves the old one aside and the new one in by rename. rename cannot cross filesystems, and a
 * folder under the system's temporary directory could lie on another one.
 */
#include "shell/update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/runtime/unpack.h"

namespace tulvo::shell {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// One write may take fewer bytes than asked, so the loop goes on from where it stopped: after 4 of
// 10 bytes the next call starts at offset 4 with 6 left.
errs::Status writeAll(int fd, const std::string& bytes, const std::string& path) {
  for (size_t off = 0; off < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errs::Error::System("write", path, lastError());
    off += size_t(n);
  }
  return {};
}

// The package unpacked into a new folder beside the program's.
errs::Result<std::string> unpacked(const std::string& bytes, const std::string& beside) {
  std::string folder = beside + ".new-XXXXXX";
  if (!::mkdtemp(folder.data())) return errs::Error::System("mkdir", folder, lastError());
  std::string archive = folder + ".tar.gz";
  int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    fs::remove(folder);
    return errs::Error::System("create", archive, lastError());
  }
  auto st = writeAll(fd, bytes, archive);
  // close runs whatever st holds, and can report a write error that came late; an earlier error
  // from writeAll is kept.
  if (::close(fd) != 0 && st) st = errs::Error::System("close", archive, lastError());
  if (st) st = runtime::Unpack(archive, archive, folder, {.bytes = kUnpackedCap});
  std::error_code ec;
  fs::remove(archive, ec);
  if (!st) {
    fs::remove_all(folder, ec);
    return st.error();
  }
  return folder;
}

}  // namespace

errs::Status install_package(const PendingUpdate& update, const std::string& pubkey,
                             const std::string& programDir, const std::string& programName) {
  if (auto st = CheckPackage(update.bytes, update.release, pubkey); !st) return st;
  const std::string dir = fs::path(programDir).lexically_normal().string();
  struct stat marker {
  }, folder{};
  // lstat does not follow links, so a marker or folder that is a symlink fails its type test. The
  // mode read into folder is used again for the chmod below.
  if (::lstat((dir + "/" + kProgramMarker).c_str(), &marker) != 0 || !S_ISREG(marker.st_mode) ||
      ::lstat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    return errs::Error(
        fmt::format("{} is not a folder of the program's own (it holds no {}), so the update is "
                    "not installed there",
                    dir, kProgramMarker));
  auto fresh = unpacked(update.bytes, dir);
  if (!fresh) return fresh.error();
  std::error_code ec;
  if (::access((*fresh + "/" + programName).c_str(), X_OK) != 0) {
    fs::remove_all(*fresh, ec);
    return errs::Error(fmt::format("the package holds no program {} at its top", programName));
  }
  // mkdtemp made it 0700; the program's folder stays as others could read it.
  errs::Status own;
  const std::string freshMarker = *fresh + "/" + kProgramMarker;
  // A package without the marker gets an empty one, or the next install would refuse this folder.
  if (::access(freshMarker.c_str(), F_OK) != 0) {
    int fd = ::open(freshMarker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
      own = errs::Error::System("create", freshMarker, lastError());
    else
      ::close(fd);
  }
  // The mask drops the file type: 040755 becomes 0755.
  if (own && ::chmod(fresh->c_str(), folder.st_mode & 07777) != 0)
    own = errs::Error::System("chmod", *fresh, lastError());
  if (!own) {
    fs::remove_all(*fresh, ec);
    return own;
  }
  std::string old = dir + ".old-XXXXXX";
  if (!::mkdtemp(old.data())) {
    fs::remove_all(*fresh, ec);
    return errs::Error::System("mkdir", old, lastError());
  }
  // rename(2) replaces the empty folder it was just given.
  if (::rename(dir.c_str(), old.c_str()) != 0) {
    // errno is saved first, as the clean-up calls may change it.
    auto e = lastError();
    fs::remove(old, ec);
    fs::remove_all(*fresh, ec);
    return errs::Error::System("rename", dir, e);
  }
  if (::rename(fresh->c_str(), dir.c_str()) != 0) {
    auto e = lastError();
    ::rename(old.c_str(), dir.c_str());
    fs::remove_all(*fresh, ec);
    return errs::Error::System("rename", *fresh, e);
  }
  // The new program is in place by now, so a leftover old folder is not reported as a failure.
  fs::remove_all(old, ec);
  return {};
}

}  // namespace tulvo::shell
