#include "internal/safefile/open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace tulvo::safefile {
namespace {

errs::Error systemError(std::string op, const std::string& path) {
  return errs::Error::System(std::move(op), path, std::error_code(errno, std::generic_category()));
}

const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

// A folder is refused as the system refuses reading or writing one; the
// rest with what it is.
errs::Error notAFile(const std::string& path, mode_t mode, int flags) {
  if (S_ISDIR(mode)) {
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    return errs::Error::System(reading ? "read" : "open", path,
                               std::error_code(EISDIR, std::generic_category()));
  }
  const char* kind = kindOf(mode);
  return errs::Error("open", path,
                     errs::Error(errs::Kind::io, std::string("it is ") + kind + ", not a file"));
}

}  // namespace

errs::Result<int> Open(const std::string& path, int flags, mode_t mode) {
  // Looked at first, so that a device is never opened: opening some has
  // effects of its own. A missing file is left to open(2).
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return notAFile(path, st.st_mode, flags);
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  if (fd < 0) return systemError("open", path);
  // Looked at again through the descriptor: the name may have been swapped.
  if (::fstat(fd, &st) != 0) {
    errs::Error e = systemError("fstat", path);
    ::close(fd);
    return e;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return notAFile(path, st.st_mode, flags);
  }
  return fd;
}

}  // namespace tulvo::safefile
