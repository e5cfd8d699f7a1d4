/*
 * Removes sources from the open project and decides whether a path may be opened on the desktop.
 * TakeSources counts the clips that use the sources before it changes anything, so a refusal
 * leaves the project as it was. MayOpen works on the fully resolved path and accepts it when an
 * open project's folder contains it or one of that project's renders made it.
 */
#include "internal/server/projects/sources.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/project/media_names.h"
#include "internal/server/host/mode.h"
#include "internal/server/projects/trash.h"

namespace tulvo::projects {

namespace fs = std::filesystem;

errs::Result<Removal> TakeSources(const server::Server& s, const std::vector<std::string>& ids,
                                  bool clips, int64_t* used) {
  if (ids.empty()) return errs::Error(errs::Kind::invalid, "name the sources");
  auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  int64_t clipCount = 0;
  // Uses are summed over the timelines: 2 on one and 1 on another are reported as 3.
  for (const auto& [timeline, n] : e->MediaUse(ids)) clipCount += n;
  if (clipCount > 0 && !clips) {
    if (used) *used = clipCount;
    return errs::WithReason(errs::Error(errs::Kind::conflict,
                                        fmt::format("{} clips on the timeline use it", clipCount)),
                            kInUse);
  }
  // In the lite app the clips taken from V1 leave no gaps.
  const std::string ripple = server::Mode(s) == "lite" ? "V1" : "";
  std::string label = "Remove media";
  // An id that isn't found keeps the general label.
  if (ids.size() == 1)
    if (const engine::Source* src = e->Src().find(ids[0])) label = "Remove " + src->name;
  auto taken = e->RemoveMedia(ids, ripple, label);
  if (!taken) return taken.error();
  Removal out;
  out.timelines = std::move(*taken);
  for (const auto& [timeline, n] : out.timelines) out.clips += n;
  return out;
}

std::optional<std::string> MayOpen(const server::Server& s, const std::string& path) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  // Both names are tested, so a link called film.txt to a film is refused, and so is notes.mov
  // leading to a text file.
  if (!project::MediaFile(path) || !project::MediaFile(resolved.string())) return std::nullopt;
  // Resolved, so no link is left to follow: a plain file and nothing else.
  struct stat st {};
  if (::lstat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  for (const auto& p : server::ListProjects(*s.host)) {
    if (!p->Where.empty()) {
      // The folder is resolved as well, or a project reached through a link would never match the
      // resolved file. If that fails, its renders are still checked.
      const fs::path folder = fs::canonical(p->Where, ec);
      if (!ec && Inside(folder.string(), resolved.string())) return resolved.string();
    }
    // A file one of its renders made, wherever it was written.
    if (p->Services && p->Services->Made({path, resolved.string()})) return resolved.string();
  }
  return std::nullopt;
}

}  // namespace tulvo::projects
