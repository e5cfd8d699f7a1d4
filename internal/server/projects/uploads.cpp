/*
 * Streams an upload into a temporary file beside its destination and gives it a proper name only
 * once it is complete. SaveUpload writes through WriteAll, takes the file's mark, then walks the
 * candidate names until one can be claimed or already holds the same bytes. Sharing the folder
 * keeps the final rename on one file system. The mark it returns is what DropUpload later compares
 * with the path before it deletes anything.
 */
#include "internal/server/projects/uploads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/osproc/fd.h"
#include "internal/safefile/open.h"
#include "internal/server/projects/trash.h"

namespace tulvo::projects {

namespace fs = std::filesystem;

namespace {

// 64 KiB, used both to receive the body and to compare files.
constexpr std::size_t kBlock = 64 << 10;

std::error_code lastError() { return {errno, std::generic_category()}; }

// One read may return fewer bytes than asked for even in the middle of a file. Filling the block
// keeps two files in step, so that SameBytes compares the same offsets of both.
std::size_t readFull(int fd, char* p, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += std::size_t(r);
  }
  return got;
}

}  // namespace

std::string UploadName(std::string_view sent) {
  // A name that ends in a separator gives "", and ".." comes through unchanged; SaveUpload refuses
  // both.
  const size_t cut = sent.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? sent : sent.substr(cut + 1));
}

std::string NumberedName(std::string_view stem, int n, std::string_view ext) {
  return n <= 1 ? fmt::format("{}{}", stem, ext) : fmt::format("{} {}{}", stem, n, ext);
}

bool SameBytes(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Settled before opening, since opening a named pipe for reading would wait for a writer.
  // Different sizes also end the matter without reading a byte.
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  auto fa = safefile::Open(a, O_RDONLY);
  auto fb = safefile::Open(b, O_RDONLY);
  osproc::Fd da(fa ? *fa : -1), db(fb ? *fb : -1);
  if (!da || !db) return false;
  std::vector<char> ba(kBlock), bb(kBlock);
  for (;;) {
    const std::size_t na = readFull(da.get(), ba.data(), kBlock);
    const std::size_t nb = readFull(db.get(), bb.data(), kBlock);
    // The counts are compared first, so memcmp looks only at bytes that both reads filled.
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
    // A short block is the end. A file of exactly 65536 bytes takes one more round, in which both
    // reads give 0.
    if (na < kBlock) return true;
  }
}

errs::Result<SavedUpload> SaveUpload(const std::string& folder, const std::string& name,
                                     const UploadBody& body) {
  // PlainName lets a backslash through, but UploadName treats it as a separator, so it is refused
  // here.
  if (!PlainName(name) || name.find('\\') != std::string::npos)
    return errs::Error(errs::Kind::invalid, fmt::format("a file can't be named \"{}\"", name));
  std::string tmp = (fs::path(folder) / ".upload-XXXXXX").string();
  // mkstemp writes the chosen name into tmp, which from here on holds the real path.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return errs::Error::System("create", folder, lastError());
  // Removes the temporary file on an error. The error is built before this runs, so close and
  // unlink can't disturb the errno it took. An fd of -1 means the file is closed already.
  auto fail = [&](errs::Error err) -> errs::Result<SavedUpload> {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return err;
  };
  std::vector<char> buf(kBlock);
  for (;;) {
    auto n = body(buf.data(), buf.size());
    if (!n) return fail(n.error());
    if (*n == 0) break;
    if (!WriteAll(fd, buf.data(), *n)) return fail(errs::Error::System("write", tmp, lastError()));
  }
  // mkstemp creates the file 0600; without this the saved upload would be readable by its owner
  // alone.
  if (::fchmod(fd, 0644) != 0) return fail(errs::Error::System("chmod", tmp, lastError()));
  // fd is cleared before the result is known, because a failed close must not be followed by a
  // second one in fail: the number could belong to another file by then.
  const int closing = std::exchange(fd, -1);
  if (::close(closing) != 0) return fail(errs::Error::System("close", tmp, lastError()));
  // Marked once written and closed; the rename keeps the inode and times.
  const std::string mark = MarkOf(tmp);
  if (mark.empty())
    return fail(errs::Error(errs::Kind::io, "the upload's file went away as it was saved"));

  // The last dot splits the name: "a.tar.gz" gives "a.tar" and ".gz", so its second name is "a.tar
  // 2.gz".
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  std::string target = (fs::path(folder) / name).string();
  // The bare name is tried first, so the first number used is 2.
  for (int k = 2;; ++k) {
    // The name is taken with an exclusive create, so two uploads never
    // land on one name; the rename then replaces the empty claim.
    int claim = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (claim >= 0) {
      ::close(claim);
      if (::rename(tmp.c_str(), target.c_str()) != 0) {
        // The error is kept before the unlink, which takes away the empty claim so that the name
        // is free again.
        const auto ec = lastError();
        ::unlink(target.c_str());
        return fail(errs::Error::System("rename", target, ec));
      }
      return SavedUpload{target, mark};
    }
    if (errno != EEXIST) return fail(errs::Error::System("create", target, lastError()));
    // The name is taken. With equal bytes the temporary file is dropped and the mark left empty,
    // as this call didn't write the file found there; with other bytes the next number is tried.
    if (SameBytes(tmp, target)) {
      ::unlink(tmp.c_str());
      return SavedUpload{target, ""};
    }
    target = (fs::path(folder) / NumberedName(stem, k, ext)).string();
  }
}

std::string MarkOf(const std::string& path) {
  struct stat st {};
  // A link is not followed, so one put in the file's place gives no mark even if it leads to the
  // same file.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  // Nanoseconds are padded to nine digits, so 5 ns reads ".000000005" and can't be mistaken for
  // half a second.
  return fmt::format("{}:{}:{}:{}.{:09}", st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec,
                     st.st_mtim.tv_nsec);
}

bool DropUpload(const std::string& path, const std::string& wrote) {
  // Whatever took the name since (an artist's own file put there) stays.
  if (wrote.empty() || MarkOf(path) != wrote) return false;
  return ::unlink(path.c_str()) == 0;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  // A write may take only part of the bytes, so p and n move on by what was taken. A result of 0
  // counts as failure, or the loop might never end.
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

}  // namespace tulvo::projects
