/*
 * Creates, sizes, reads, writes and deletes the files shared with helpers. Make enters a new path
 * in a registry guarded by madeMu, and that entry decides who deletes the file: either the owning
 * object's remove or Cleanup takes it out, and the other then leaves the path alone. The
 * positioned reads and writes go through the descriptor, so they don't depend on the path still
 * existing.
 */
#include "internal/plughost/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include <fmt/format.h>

namespace tulvo::plughost {
namespace {

namespace fs = std::filesystem;

// Every shared file made and not yet deleted, for Cleanup.
std::mutex madeMu;
// Callers hold madeMu for as long as they use the returned set.
std::set<std::string>& made() {
  static std::set<std::string> paths;
  return paths;
}

std::once_flag sweepOnce;
// Shared by all prefixes, so numbers under one prefix can have gaps.
std::atomic<uint64_t> nextNumber{0};

errs::Error sysError(std::string op, std::string path, int e) {
  return errs::Error::System(std::move(op), std::move(path),
                             std::error_code(e, std::generic_category()));
}

}  // namespace

std::string sharedFolder() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  fs::path tmp = fs::temp_directory_path(ec);
  return ec ? "/tmp" : tmp.string();
}

errs::Result<SharedFile> SharedFile::Make(std::string_view prefix) {
  const std::string folder = sharedFolder();
  // Other threads in their first Make wait here until the sweep is done.
  std::call_once(sweepOnce, [&] { sweepFolder(folder); });
  while (true) {
    std::string path =
        fmt::format("{}/{}-{}-{}.shm", folder, prefix, ::getpid(), nextNumber.fetch_add(1));
    // O_EXCL makes an existing name fail with EEXIST instead of opening another owner's file;
    // O_CLOEXEC keeps the descriptor out of started programs, which open the file by its path.
    osproc::Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
      // Left by an earlier process of the same id: take the next number.
      if (errno == EEXIST) continue;
      return sysError("create", path, errno);
    }
    std::lock_guard lock(madeMu);
    made().insert(path);
    return SharedFile(std::move(path), std::move(fd));
  }
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is deleted before the other is taken over; without the self check,
    // assigning an object to itself would delete its own file.
    remove();
    path_ = std::exchange(other.path_, {});
    fd_ = std::move(other.fd_);
  }
  return *this;
}

SharedFile::~SharedFile() { remove(); }

void SharedFile::remove() {
  fd_.reset();
  // A moved-from object has an empty path and so deletes nothing.
  if (path_.empty()) return;
  std::lock_guard lock(madeMu);
  // Cleanup may have deleted it already.
  if (made().erase(path_) > 0) ::unlink(path_.c_str());
  path_.clear();
}

errs::Result<uint64_t> SharedFile::Size() const {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return sysError("stat", path_, errno);
  return uint64_t(st.st_size);
}

errs::Status SharedFile::Grow(uint64_t size) {
  // If the size can't be read, SetLength is tried anyway and reports its own failure.
  if (errs::Result<uint64_t> now = Size(); now && *now >= size) return {};
  return SetLength(size);
}

errs::Status SharedFile::SetLength(uint64_t size) {
  while (::ftruncate(fd_.get(), off_t(size)) != 0)
    if (errno != EINTR) return sysError("set the length of", path_, errno);
  return {};
}

errs::Status SharedFile::Reserve(uint64_t size) {
  int e = 0;
  // posix_fallocate returns the error number and doesn't set errno, hence e.
  while ((e = ::posix_fallocate(fd_.get(), 0, off_t(size))) == EINTR) {
  }
  if (e != 0) return sysError("reserve the length of", path_, e);
  return {};
}

errs::Status SharedFile::WriteAt(uint64_t offset, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_.get(), bytes.data(), bytes.size(), off_t(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("write", path_, errno);
    }
    // A call may write less than asked: if 4 of 10 bytes go out at offset 100, the next round
    // writes 6 at 104.
    bytes = bytes.subspan(size_t(n));
    offset += uint64_t(n);
  }
  return {};
}

errs::Status SharedFile::ReadAt(uint64_t offset, std::span<std::byte> into) {
  while (!into.empty()) {
    const ssize_t n = ::pread(fd_.get(), into.data(), into.size(), off_t(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("read", path_, errno);
    }
    // Zero bytes means the end of the file. The offset has moved past what was read, so 4 bytes
    // wanted at 126 of a 128-byte file are reported as ending at 128.
    if (n == 0)
      return errs::Error(errs::Kind::io,
                         fmt::format("read {}: the file ends at {}", path_, offset));
    into = into.subspan(size_t(n));
    offset += uint64_t(n);
  }
  return {};
}

void Cleanup() {
  std::lock_guard lock(madeMu);
  for (const std::string& path : made()) ::unlink(path.c_str());
  // With the entries gone, a later remove finds nothing to erase and won't unlink a new file of
  // the same name.
  made().clear();
}

}  // namespace tulvo::plughost
