/*
 * Makes a private temporary folder with one file in it and hands its path to a RunFolder, whose
 * destructor removes the folder with what it holds. MakeRunFolder sets that path as soon as the
 * folder exists, so when opening or writing the file fails, the owner still removes what was made.
 */
#include "internal/safefile/run_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tulvo::safefile {

namespace fs = std::filesystem;

void RunFolder::Remove() {
  if (path.empty()) return;
  std::error_code ec;
  fs::remove_all(path, ec);
  // An empty path means nothing to remove, so the destructor returns at once after an explicit
  // Remove.
  path.clear();
}

errs::Status MakeRunFolder(RunFolder& f, const std::string& prefix, const std::string& what,
                           const std::string& file, std::string_view bytes) {
  std::error_code ec;
  std::string name = (fs::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
  if (ec) return errs::Error::System("find the temporary folder for", what, ec);
  if (!::mkdtemp(name.data()))
    return errs::Error::System("make", name, std::error_code(errno, std::generic_category()));
  f.path = name;
  // The file lives as long as the run: written plainly, without the syncs
  // a lasting file gets.
  const std::string at = (fs::path(name) / file).string();
  const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return errs::Error::System("write", at, std::error_code(errno, std::generic_category()));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept before the close, which may set errno itself.
      const int err = errno;
      ::close(fd);
      return errs::Error::System("write", at, std::error_code(err, std::generic_category()));
    }
    done += size_t(n);
  }
  ::close(fd);
  return {};
}

}  // namespace tulvo::safefile
