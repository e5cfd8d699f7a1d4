/*
 * Turns a requested path into the listing the file picker shows. ListFolder parses the extra
 * kinds, ReadFolder checks and cleans the path and collects the names, and rowOf decides for each
 * name whether it becomes a row, going by stat and the name without opening the file. A failure in
 * either of the first two steps ends the request with an error and no partial listing.
 */
#include "internal/server/routes/folder_listing.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "internal/interchange/names.h"
#include "internal/project/media_names.h"
#include "internal/safefile/whole_path.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace fs = std::filesystem;

namespace {

// "." and ".." resolved, doubled and trailing separators dropped.
std::string cleaned(const std::string& path) {
  std::string out = fs::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The row of one entry, or none when the editor has no use for it. The
// entry is examined through its links, so a broken link gives none.
std::optional<FolderEntry> rowOf(const std::string& folder, const std::string& name,
                                 ExtraKinds extra) {
  FolderEntry row;
  row.name = name;
  row.path = (fs::path(folder) / name).string();
  struct stat st {};
  if (::stat(row.path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) {
    struct stat inner {};
    row.dir = true;
    // A folder that is itself called project.tulvo does not make its parent a project.
    row.project =
        ::stat((row.path + "/project.tulvo").c_str(), &inner) == 0 && !S_ISDIR(inner.st_mode);
    return row;
  }
  // This name must match exactly, so PROJECT.TULVO is not taken for a project file.
  if (name == "project.tulvo")
    row.kind = "project";
  else if (project::MediaFile(name))
    row.kind = "media";
  else if (interchange::TimelineFile(name))
    row.kind = "timeline";
  else if (extra.lut && project::IsLutFile(name))
    row.kind = "lut";
  else if (extra.font && project::IsFontFile(name))
    row.kind = "font";
  else
    return std::nullopt;
  row.size = st.st_size;
  return row;
}

}  // namespace

errs::Result<ExtraKinds> ParseKinds(std::string_view list) {
  ExtraKinds out;
  while (!list.empty()) {
    // For "lut,font" the first round takes "lut" and leaves "font"; the second finds no comma,
    // takes the rest and empties the list. Empty items, as in "lut,,lut,", are skipped.
    const size_t comma = list.find(',');
    const std::string_view kind = list.substr(0, comma);
    if (kind == "lut")
      out.lut = true;
    else if (kind == "font")
      out.font = true;
    else if (!kind.empty())
      return errs::Error(errs::Kind::invalid,
                         "no file kind \"" + std::string(kind) + "\": lut or font");
    list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
  }
  return out;
}

std::string UserHome() {
  // A HOME that is set but empty counts as unset.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

errs::Result<FolderListing> ReadFolder(const std::string& path, const std::string& home,
                                       ExtraKinds extra) {
  std::string raw = path.empty() ? home : path;
  // Checked before any system call, which would stop at a NUL and act on a shorter path.
  if (auto whole = safefile::WholePath(raw); !whole) return whole.error();
  if (!fs::path(raw).is_absolute()) return errs::Error(errs::Kind::invalid, "a full path");
  FolderListing out;
  out.path = cleaned(raw);
  out.home = home;

  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(out.path, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  // Covers both a folder that can't be opened and a read that fails half-way.
  if (ec) return errs::Error::System("open", out.path, ec);
  // Making a file takes write and search permission on the folder.
  out.read_only = ::access(out.path.c_str(), W_OK | X_OK) != 0;
  // Sorting by bytes first settles ties in the stable sort below: Clip.mov comes before clip.mov,
  // whose folded key is the same.
  std::sort(names.begin(), names.end());

  // Rows with their sort key: folders first, then the lower-cased name.
  std::vector<std::pair<std::string, FolderEntry>> rows;
  for (const auto& name : names) {
    if (name.starts_with(".")) continue;
    // The leading digit puts folders first: "0show" sorts before "1a.wav".
    if (auto row = rowOf(out.path, name, extra))
      rows.emplace_back((row->dir ? "0" : "1") + textfmt::Lower(name), std::move(*row));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, row] : rows) out.entries.push_back(std::move(row));

  std::string parent = fs::path(out.path).parent_path().string();
  // The parent of "/" is "/" itself, so a root leaves the field empty.
  if (parent != out.path) out.parent = parent;
  return out;
}

void ListFolder(const Server&, Response& res, Request& req) {
  auto kinds = ParseKinds(req.Query("kinds"));
  if (!kinds) return FailFor(res, kinds.error(), 400);
  auto listing = ReadFolder(req.Query("path"), UserHome(), *kinds);
  // The 404 is for plain errors; a relative path still answers 400.
  if (!listing) return FailFor(res, listing.error(), 404);
  WriteJSON(res, *listing);
}

}  // namespace tulvo::server
