#include "internal/safefile/read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/safefile/write.h"

namespace tulvo::safefile {
namespace {

errs::Error systemError(std::string op, const std::string& path) {
  return errs::Error::System(std::move(op), path, std::error_code(errno, std::generic_category()));
}

}  // namespace

errs::Result<std::string> Read(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemError("open", path);
  std::string bytes;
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
  return bytes;
}

namespace detail {

errs::Status readJSON(const std::string& path,
                      const std::function<errs::Status(std::string_view)>& decode) {
  auto read = Read(path);
  if (!read) {
    if (read.error().code() == std::errc::no_such_file_or_directory) return {};
    return read.error();
  }
  const std::string& bytes = *read;

  errs::Status decoded = decode(bytes);
  if (decoded) return {};
  const std::string& why = decoded.error().message();
  std::string copy = path + ".unreadable";
  if (!Write(copy, bytes, 0600)) return errs::Error(fmt::format("{} can't be read: {}", path, why));
  return errs::Error(fmt::format("{} can't be read ({}): a copy is kept as {}", path, why,
                                 std::filesystem::path(copy).filename().string()));
}

}  // namespace detail
}  // namespace tulvo::safefile
