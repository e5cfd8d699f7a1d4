/*
 * Works out where a written file lands and makes that rule available to the op runners. PlacedPath
 * only computes and refuses, ProjectPath calls it and then prepares the folder, and StartUp puts
 * ProjectPath and the source search into the runners' slots.
 */
#include "internal/server/agent/tools/project_path.h"

#include <filesystem>

#include <fmt/format.h>

#include "internal/safefile/write.h"
#include "internal/server/agent/tools/record_json.h"
#include "internal/server/agent/tools/source_search.h"
#include "internal/server/oprun/deliver_runners.h"
#include "internal/server/oprun/media_runners.h"
#include "internal/server/projects/path_asks.h"

namespace tulvo::tools {

namespace fs = std::filesystem;

errs::Result<std::string> PlacedPath(const server::Server& s, const std::string& path) {
  const fs::path given(path);
  if (given.is_absolute()) return path;
  const std::string dir = s.Dir();
  // Joined and normalised before the check, so Exports/../cut.mov passes as cut.mov in the project
  // folder, while ../x.mov comes out beside it and is refused.
  const std::string joined = (fs::path(dir) / given).lexically_normal().string();
  if (projects::Outside(dir, joined))
    return errs::Hinted(
        errs::Error(
            errs::Kind::invalid,
            fmt::format("{} leaves the project's folder: a relative path stays inside it", path)),
        "give a full path to write elsewhere, or one inside the project such as Exports/cut.mov");
  return joined;
}

errs::Result<std::string> ProjectPath(const server::Server& s, const std::string& path) {
  auto placed = PlacedPath(s, path);
  if (!placed) return placed;
  const fs::path folder = fs::path(*placed).parent_path();
  // Tests the folder, not how the path was written: a full path may lie inside too.
  if (!projects::Outside(s.Dir(), folder.string())) (void)safefile::MakeDirs(folder.string(), 0755);
  return placed;
}

void StartUp() {
  oprun::ProjectPathSlot() = ProjectPath;
  oprun::FindSourcesSlot() = [](const server::Server& s, std::string_view q, int64_t limit) {
    return asJSON(FindSources(s, q, limit));
  };
}

}  // namespace tulvo::tools
