/*
 * Merges the committed and the built files into one list sorted by path, filled once on first use.
 * Both lookups read that list: a binary search finds one path's bytes, and a scan collects a
 * folder's direct entries. The search works only while sort and search compare names the same way.
 */
#include "internal/motion/embedded.h"

#include <algorithm>

namespace tulvo::motion {

const std::vector<EmbeddedFile>& EmbeddedSet() {
  static const std::vector<EmbeddedFile> set = [] {
    std::vector<EmbeddedFile> all;
    for (const auto& file : committedFiles()) all.push_back(file);
    for (const auto& file : builtFiles()) all.push_back(file);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return all;
  }();
  return set;
}

std::optional<std::string_view> EmbeddedBytes(std::string_view path) {
  const auto& set = EmbeddedSet();
  auto it = std::lower_bound(set.begin(), set.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.name < p; });
  if (it == set.end() || it->name != path) return std::nullopt;
  return it->bytes;
}

std::vector<std::string> EmbeddedEntries(std::string_view folder) {
  // The slash keeps folder "lib" from matching "library/x".
  std::string prefix = std::string(folder) + "/";
  std::vector<std::string> names;
  for (const auto& file : EmbeddedSet()) {
    if (!file.name.starts_with(prefix)) continue;
    // For folder "starters", "starters/callout/index.html" leaves "callout/index.html" and so the
    // entry "callout"; a file directly inside has no '/' left and keeps its whole name.
    std::string_view rest = file.name.substr(prefix.size());
    std::string entry(rest.substr(0, rest.find('/')));
    names.push_back(std::move(entry));
  }
  // Paths sort "a-b/x" before "a/x": the names need their own order.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace tulvo::motion
