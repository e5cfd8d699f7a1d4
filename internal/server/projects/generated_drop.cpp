/*
 * Takes generated sources out of the project together with their files and cache folders, for a
 * script's media or a proposal's. The cache folder is worked out before RemoveSources, since the
 * source cannot be looked up afterwards. A refused removal leaves file and cache alone.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "internal/engine/session/engine.h"
#include "internal/project/cache_dir.h"
#include "internal/server/projects/generated_media.h"
#include "internal/server/projects/imports.h"

namespace tulvo::projects {

namespace fs = std::filesystem;

namespace {

// The source's cache folder, when the project holds the source.
std::optional<std::string> cacheOf(engine::Engine& e, const std::string& id) {
  const engine::Sources all = e.Src();
  const engine::Source* src = all.find(id);
  if (!src) return std::nullopt;
  return project::CacheDir(*src);
}

// Whether the path lies inside the project's generated folder.
bool inGenerated(const std::string& projectDir, const std::string& path) {
  // Normalising first turns "Media/Generated/../keep.mov" into "Media/keep.mov", and the closing
  // slash keeps a sibling such as "Media/Generated2" from matching.
  const std::string folder =
      (fs::path(projectDir) / kGeneratedFolder).lexically_normal().string() + "/";
  return fs::path(path).lexically_normal().string().starts_with(folder);
}

}  // namespace

void DropMade(const server::Server& s, const std::vector<server::MadeMedia>& made) {
  auto e = s.Engine();
  if (!e) return;
  for (const server::MadeMedia& m : made) {
    const std::optional<std::string> cache = cacheOf(*e, m.id);
    // An id the project doesn't hold is not refused, so the file of a source still waiting goes
    // too, with no cache to drop.
    if (!e->RemoveSources({m.id})) continue;
    std::error_code ec;
    if (inGenerated(e->Dir(), m.file)) fs::remove(m.file, ec);
    if (cache) DropCache(e->Dir(), *cache);
  }
}

int64_t DropGenerated(const server::Server& s, const std::string& proposal) {
  auto e = s.Engine();
  if (!e) return 0;
  auto p = e->Proposal(proposal);
  if (!p || p->media.empty()) return 0;
  int64_t dropped = 0;
  for (const std::string& id : p->media) {
    const engine::Sources all = e->Src();
    const engine::Source* src = all.find(id);
    // Here an unknown id is skipped and not counted.
    if (!src) continue;
    const std::string cache = project::CacheDir(*src), file = s.File(src->original);
    if (!e->RemoveSources({id})) continue;
    std::error_code ec;
    if (!file.empty() && inGenerated(e->Dir(), file)) fs::remove(file, ec);
    DropCache(e->Dir(), cache);
    ++dropped;
  }
  return dropped;
}

}  // namespace tulvo::projects
