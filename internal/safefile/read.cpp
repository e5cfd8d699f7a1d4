#include "internal/safefile/read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/safefile/write.h"

namespace tulvo::safefile::detail {
namespace {

errs::Error systemError(std::string op, const std::string& path) {
  return errs::Error::System(std::move(op), path, std::error_code(errno, std::generic_category()));
}

// The whole file; found is false when it does not exist.
errs::Status readAll(const std::string& path, std::string& bytes, bool& found) {
  found = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return systemError("open", path);
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      errs::Error err = systemError("read", path);
      ::close(fd);
      return err;
    }
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  found = true;
  return {};
}

}  // namespace

errs::Status readJSON(const std::string& path,
                      const std::function<errs::Status(std::string_view)>& decode) {
  std::string bytes;
  bool found = false;
  if (auto read = readAll(path, bytes, found); !read) return read;
  if (!found) return {};

  errs::Status decoded = decode(bytes);
  if (decoded) return {};
  const std::string& why = decoded.error().message();
  std::string copy = path + ".unreadable";
  if (!Write(copy, bytes, 0600))
    return errs::Error(fmt::format("{} can't be read: {}", path, why));
  return errs::Error(fmt::format("{} can't be read ({}): a copy is kept as {}", path, why,
                                 std::filesystem::path(copy).filename().string()));
}

}  // namespace tulvo::safefile::detail
