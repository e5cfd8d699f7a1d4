/*
 * Derives a source's cache folder from its urls and checks a stored folder against the project.
 * CacheDir works on text alone, while InsideCache also resolves links on disk, so a value from the
 * first still has to pass the second.
 */
#include "internal/project/cache_dir.h"

#include <filesystem>
#include <system_error>

#include "internal/textfmt/textfmt.h"

namespace tulvo::project {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view cachePrefix = "cache/";

// The folder part of a cache url, or empty when it is no cache url.
std::string folderOf(std::string_view url) {
  // For "cache/poster.jpg" the result is "cache" itself, which InsideCache refuses.
  if (url.size() < 6 || !url.starts_with(cachePrefix)) return "";
  return std::string(url.substr(0, url.rfind('/')));
}

}  // namespace

std::string CacheDir(const engine::Source& src) {
  for (const std::string* url : {&src.poster, &src.audio, &src.wave})
    if (std::string dir = folderOf(*url); !dir.empty()) return dir;
  for (const engine::Media& m : src.media)
    if (std::string dir = folderOf(m.url); !dir.empty()) return dir;
  return "";
}

errs::Result<std::string> InsideCache(const std::string& project, std::string_view rel) {
  auto refuse = [&] {
    return errs::Error(errs::Kind::invalid, "the cache folder " + textfmt::Quote(rel) +
                                                " is not inside the project's cache folder");
  };
  const fs::path relPath(rel);
  if (rel.empty() || relPath.is_absolute()) return refuse();
  // Collapses dots by text: "cache/IMG_1/../../Media" becomes "Media" and is refused below, before
  // the disk is looked at.
  const fs::path lexical = relPath.lexically_normal();
  auto first = lexical.begin();
  if (first == lexical.end() || *first != "cache" || std::next(first) == lexical.end() ||
      *std::next(first) == ".." || *std::next(first) == "")
    return refuse();
  std::error_code ec;
  // The weak form accepts a folder not made yet. Both sides are resolved, so a project reached
  // through a link still compares equal.
  const fs::path cache = fs::weakly_canonical(fs::path(project) / "cache", ec);
  if (ec) return errs::Error::System("resolve", project + "/cache", ec);
  const fs::path folder = fs::weakly_canonical(fs::path(project) / lexical, ec);
  if (ec) return errs::Error::System("resolve", (fs::path(project) / lexical).string(), ec);
  const fs::path inside = folder.lexically_relative(cache);
  // A link leading out shows up here, as a relative path starting with "..".
  if (inside.empty() || inside == "." || *inside.begin() == "..") return refuse();
  return folder.string();
}

}  // namespace tulvo::project
