/*
 * Supplies the file-system steps under the trash: path checks made on text alone, a move that
 * refuses to replace, a tree copy, and the making of numbered folders. MoveFile first tries a
 * rename and turns to CopyTree plus removal when the two places lie on different file systems.
 * MakeTrashFolder scans for the highest number and then claims one with mkdir, so the file system
 * and not a lock settles who gets it. Failures come back as errs values.
 */
#include "internal/server/projects/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "internal/safefile/write.h"
#include "internal/server/projects/made.h"

namespace tulvo::projects {

namespace fs = std::filesystem;

namespace {

errs::Error sysError(const std::string& op, const std::string& path, int e) {
  return errs::Error::System(op, path, std::error_code(e, std::generic_category()));
}

}  // namespace

// Goes by the kind of the entry and calls itself for a folder's contents. The first failure ends
// the whole copy and leaves what was copied so far; MoveFile removes the original only after
// success, so the source is still whole then.
errs::Status CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // The link itself is looked at, not its target; otherwise a link to a folder would be copied as
  // a full folder.
  const fs::file_status st = fs::symlink_status(from, ec);
  if (ec) return errs::Error::System("copy", from.string(), ec);
  if (fs::is_symlink(st)) {
    // The link's text is copied as it is, so a relative link inside the tree points into the copy.
    fs::copy_symlink(from, to, ec);
    if (ec) return errs::Error::System("copy", from.string(), ec);
    return {};
  }
  if (fs::is_regular_file(st)) {
    fs::copy_file(from, to, fs::copy_options::none, ec);
    // The mode is set outright, since copy_file carries over the source's: a 0600 file ends up
    // 0644, and an executable bit is dropped.
    if (!ec)
      fs::permissions(to,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read,
                      ec);
    if (ec) return errs::Error::System("copy", from.string(), ec);
    return {};
  }
  if (!fs::is_directory(st))
    return errs::Error(errs::Kind::invalid,
                       fmt::format("{} is neither a file nor a folder", from.string()));
  // mkdir fails on a folder that exists, where create_directory would accept it and the two trees
  // would be merged.
  if (::mkdir(to.c_str(), 0755) != 0) return sysError("mkdir", to.string(), errno);
  fs::directory_iterator it(from, ec), end;
  // Opening the folder and stepping through it report into the same ec; either error ends the loop
  // and is picked up after it.
  for (; !ec && it != end; it.increment(ec))
    if (auto st2 = CopyTree(it->path(), to / it->path().filename()); !st2) return st2;
  if (ec) return errs::Error::System("read", from.string(), ec);
  return {};
}

bool Inside(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.empty()) return false;
  // Works on text, so neither path needs to exist and links are not resolved. "/p/x/../.." under
  // "/p" becomes "/", which reads as ".." relative to the folder and is refused below.
  const fs::path rel =
      fs::path(path).lexically_normal().lexically_relative(fs::path(folder).lexically_normal());
  // Empty means the two have no relation, such as a relative path against an absolute folder; "."
  // is the folder itself.
  if (rel.empty() || rel == "." || rel.is_absolute()) return false;
  // The whole first component is compared, so a file called "..a.mov" still counts as inside.
  return *rel.begin() != "..";
}

bool PlainName(const std::string& name) {
  // NUL is refused because C file calls stop at it and would use a shorter name. The explicit
  // length of 2 keeps it in the search set.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

errs::Status MoveFile(const std::string& from, const std::string& to) {
  const std::string base = fs::path(to).filename().string();
  const auto already = [&] {
    return errs::Error(errs::Kind::conflict, fmt::format("{} is there already", base));
  };
  std::error_code ec;
  if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) return already();
  // Parents are made after the look, so a refused move creates no folders.
  if (auto st = safefile::MakeDirs(fs::path(to).parent_path().string(), 0755); !st) return st;
  // No-replace, so that something put there since the look is never lost.
  int moved = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  // A file system without the flag: the look above has to do.
  if (moved != 0 && errno == EINVAL) moved = ::rename(from.c_str(), to.c_str());
  if (moved == 0) return {};
  // errno is kept before later calls can change it. It comes from whichever of the two renames ran
  // last.
  const int e = errno;
  if (e == EEXIST) return already();
  if (e != EXDEV) return sysError("move", from, e);
  // EXDEV means a rename can't cross to the other file system. The original goes only once the
  // whole copy has succeeded.
  if (auto st = CopyTree(from, to); !st) return st;
  fs::remove_all(from, ec);
  if (ec) return errs::Error::System("remove", from, ec);
  return {};
}

std::string TrashDir(const std::string& projectDir) { return AgentDir(projectDir) + "/trash"; }

std::optional<int64_t> TrashNumber(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // Checked by hand because from_chars would take a minus sign: "-9" must be no number. "03"
  // passes and reads as 3, while digits too large for 64 bits fail in the conversion below.
  for (char c : name)
    if (c < '0' || c > '9') return std::nullopt;
  int64_t n = 0;
  auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), n);
  if (err != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return n;
}

errs::Result<TrashFolder> MakeTrashFolder(const std::string& projectDir) {
  const std::string trash = TrashDir(projectDir);
  if (auto st = safefile::MakeDirs(trash, 0755); !st) return st.error();
  // Starting from 0 makes the first folder 1. Gaps are not filled: with 1 and 7 present the next
  // is 8.
  int64_t highest = 0;
  std::error_code ec;
  fs::directory_iterator it(trash, ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (auto n = TrashNumber(it->path().filename().string()); n && *n > highest) highest = *n;
  if (ec) return errs::Error::System("read", trash, ec);
  // The scan may be out of date by now. If two callers both saw 8, both try 9; one mkdir wins and
  // the other gets EEXIST and goes on to 10. The bound is tested before the increment, so n can't
  // overflow.
  for (int64_t n = highest; n < std::numeric_limits<int64_t>::max();) {
    ++n;
    const std::string path = fmt::format("{}/{}", trash, n);
    if (::mkdir(path.c_str(), 0755) == 0) return TrashFolder{.n = n, .path = path};
    // Other errors, such as a full disk, would repeat for higher numbers too, so they end the
    // search.
    if (errno != EEXIST) return sysError("mkdir", path, errno);
  }
  return errs::Error(fmt::format("{} has no number left for another clean-up", trash));
}

}  // namespace tulvo::projects
