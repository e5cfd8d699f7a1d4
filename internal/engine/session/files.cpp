/*
 * Wraps POSIX calls that look up, list and remove files, and makes time stamps and checks ids for
 * file names. Removal treats a missing path as done, so it can be repeated.
 */
#include "internal/engine/session/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>


namespace tulvo::engine::files {
namespace {

// Reads errno, so call it straight after the failed call.
errs::Error sys(std::string op, std::string path) {
  return errs::Error::System(std::move(op), std::move(path),
                             std::error_code(errno, std::generic_category()));
}

}  // namespace

bool exists(const std::string& path) {
  struct stat st;
  // lstat doesn't follow links, so a dangling symlink counts as present.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(std::move(n));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

errs::Status remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return sys("remove", path);
  return {};
}

errs::Status removeAll(const std::string& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return sys("remove", dir);
  }
  // A symlink to a folder lands here too: the link goes, its target stays.
  if (!S_ISDIR(st.st_mode)) return remove(dir);
  // A folder that can't be listed gives no names, so rmdir then reports the failure if it isn't
  // empty.
  for (const std::string& n : names(dir))
    if (errs::Status s = removeAll(dir + "/" + n); !s) return s;
  if (::rmdir(dir.c_str()) != 0 && errno != ENOENT) return sys("remove", dir);
  return {};
}

std::string stamp(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

bool validID(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    // Dots and slashes fail, so "../x" can't lead out of a folder.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace tulvo::engine::files
