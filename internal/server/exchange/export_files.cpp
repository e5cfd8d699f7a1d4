/*
 * Picks the folder for exports without a path, claims a free name in it and writes the bytes.
 * Claiming and writing are separate steps: the claim leaves an empty file, which the caller then
 * writes over with replace set. A write without replace goes through a temporary file that is put
 * in place only if nothing holds the name.
 */
#include "internal/server/exchange/export_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "internal/safefile/write.h"
#include "internal/server/jobs/place_file.h"

namespace tulvo::exchange {

namespace {

// The home folder: HOME, else the user's entry in the password database.
std::string home() {
  // An unset, empty or relative HOME falls through to the password database.
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  // A user without an entry gives 0 with found left null, so both are tested. pw_dir points into
  // buf; returning a string copies it before buf is gone.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "";
}

// A file the system could not write is our side's failure, whatever its
// errno says: a missing folder must not read as a missing timeline.
errs::Error ioError(const errs::Error& e) { return errs::Error(errs::Kind::io, e.message()); }

}  // namespace

std::string DownloadsFolder(const server::Server& s) {
  if (const char* d = std::getenv("XDG_DOWNLOAD_DIR"); d && d[0] == '/') return d;
  if (std::string h = home(); !h.empty()) return h + "/Downloads";
  return s.Dir() + "/exports";
}

errs::Result<std::string> ClaimFree(const std::string& folder, const std::string& base,
                                    const std::string& ext) {
  // The first try has no number: "Cut.otio", then "Cut (2).otio", "Cut (3).otio".
  for (int n = 1;; ++n) {
    const std::string path = n == 1 ? fmt::format("{}/{}.{}", folder, base, ext)
                                    : fmt::format("{}/{} ({}).{}", folder, base, n, ext);
    // O_EXCL makes the test and the creation one step, so two exports cannot both get a name. A
    // folder or a link of that name counts as taken.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name moves on to the next number. Any other failure, such as a missing folder,
    // would repeat for each number and the loop would never end.
    if (errno != EEXIST)
      return ioError(errs::Error::System("create", path, {errno, std::generic_category()}));
  }
}

errs::Status WriteExport(const std::string& path, std::string_view bytes, bool replace) {
  if (replace) {
    if (auto st = safefile::Write(path, bytes, 0644); !st) return ioError(st.error());
    return {};
  }
  auto staged = safefile::Stage(path, bytes, 0644);
  if (!staged) return ioError(staged.error());
  auto settled = safefile::Settle(*staged);
  // Passing false lets the placing itself refuse a taken name, so a file that appears during
  // staging is kept.
  if (settled) settled = jobs::PlaceFile(staged->tmp, path, false);
  if (settled) {
    // A path without a folder part has an empty parent, so the current folder is synced instead.
    const std::string dir = std::filesystem::path(path).parent_path().string();
    (void)safefile::SyncFolder(dir.empty() ? "." : dir);
    return {};
  }
  ::unlink(staged->tmp.c_str());
  // Both a failed settle and a failed placing arrive here with the temporary file removed. Only a
  // taken name is the caller's conflict; the rest is an io error.
  if (settled.error().code() == std::errc::file_exists)
    return errs::Error(errs::Kind::conflict,
                       fmt::format("there is already a file at {}: only the artist replaces a "
                                   "file; pick another name",
                                   path));
  return ioError(settled.error());
}

}  // namespace tulvo::exchange
