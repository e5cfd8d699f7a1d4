/*
 * Turns a path into the file's whole contents, and builds on that to load a state file through a
 * decoder the caller passes in. Read gets its descriptor from Open and closes it on each way out,
 * taking the bytes in two passes: first the size fstat reported, then whatever follows. readJSON
 * calls Read, hands the bytes to decode, and on a decoding failure saves those same bytes through
 * Write before reporting.
 */
#include "internal/safefile/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/safefile/open.h"
#include "internal/safefile/write.h"

namespace tulvo::safefile {
namespace {

errs::Error systemError(std::string op, const std::string& path) {
  return errs::Error::System(std::move(op), path, std::error_code(errno, std::generic_category()));
}

errs::Error tooLarge(const std::string& path, std::size_t limit) {
  // A limit of 4 << 20 is told as "4 MiB", one of 100 as "100 bytes".
  const std::string most = limit % (1 << 20) == 0 ? fmt::format("{} MiB", limit >> 20)
                                                   : fmt::format("{} bytes", limit);
  return errs::Error("read", path,
                     errs::Error(errs::Kind::io, "it is larger than the " + most +
                                                     " such a file may be"));
}

}  // namespace

errs::Result<std::string> Read(const std::string& path, std::size_t limit, std::size_t spare) {
  auto opened = Open(path, O_RDONLY);
  if (!opened) return opened.error();
  const int fd = *opened;
  struct stat st {};
  // Checked before the reserve below, so an oversized file costs no allocation. A file of exactly
  // limit bytes passes.
  if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return tooLarge(path, limit);
  }
  std::string bytes;
  // Reserving size and spare together lets the resize after it stay within one allocation.
  bytes.reserve(static_cast<std::size_t>(st.st_size) + spare);
  // The size the file had is read straight into the string; what it has
  // grown by since, through buf.
  bytes.resize(static_cast<std::size_t>(st.st_size));
  for (std::size_t got = 0; got < bytes.size();) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Built before the close, which may change errno.
      errs::Error err = systemError("read", path);
      ::close(fd);
      return err;
    }
    if (n == 0) {
      bytes.resize(got);  // it has shrunk since
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  char buf[65536];
  // Runs for an unchanged file too: its first read returns 0 and ends the loop.
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      errs::Error err = systemError("read", path);
      ::close(fd);
      return err;
    }
    // The file may have grown since it was looked at.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return tooLarge(path, limit);
    }
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

namespace detail {

errs::Status readJSON(const std::string& path, std::size_t limit,
                      const std::function<errs::Status(std::string_view)>& decode) {
  auto read = Read(path, limit);
  if (!read) {
    // Missing counts as success; other failures of Read go back unchanged, with no copy made,
    // since there are no bytes to keep.
    if (read.error().code() == std::errc::no_such_file_or_directory) return {};
    return read.error();
  }
  const std::string& bytes = *read;

  errs::Status decoded = decode(bytes);
  if (decoded) return {};
  const std::string& why = decoded.error().message();
  std::string copy = path + ".unreadable";
  // When the copy can't be written the error still gives the decoder's reason, but names no copy.
  if (!Write(copy, bytes, 0600)) return errs::Error(fmt::format("{} can't be read: {}", path, why));
  return errs::Error(fmt::format("{} can't be read ({}): a copy is kept as {}", path, why,
                                 std::filesystem::path(copy).filename().string()));
}

}  // namespace detail
}  // namespace tulvo::safefile
