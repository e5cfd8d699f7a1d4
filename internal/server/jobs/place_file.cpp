#include "internal/server/jobs/place_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tulvo::jobs {

errs::Status PlaceFile(const std::string& from, const std::string& to, bool replace) {
  const int done =
      replace ? ::rename(from.c_str(), to.c_str())
              : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (done == 0) return {};
  int err = errno;
  if (!replace && (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)) {
    // A file system without the no-replace rename: a new link fails on a
    // taken name just the same.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return {};
    }
    err = errno;
  }
  return errs::Error::System("rename", to, std::error_code(err, std::generic_category()));
}

}  // namespace tulvo::jobs
