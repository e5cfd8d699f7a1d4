/*
 * Walks a folder tree depth first, handing each entry to the caller's visit before going into it.
 * The visit's answer steers the walk: an error status ends it at every level, and skip keeps it
 * out of that folder.
 */
#include "internal/motion/walk.h"

#include <filesystem>
#include <system_error>

#include "internal/safefile/entries.h"

namespace tulvo::motion {

namespace fs = std::filesystem;

namespace {

errs::Status walkIn(const fs::path& dir, const std::string& rel, bool passOver,
                    const std::function<Visit(const WalkEntry&)>& visit) {
  std::error_code ec;
  auto entries = safefile::SortedEntries(dir, ec);
  if (ec) {
    // Success here lets the walk go on with the folder's siblings.
    if (passOver) return {};
    return errs::Error::System("list", dir.string(), ec);
  }
  for (const auto& entry : entries) {
    WalkEntry step;
    step.name = entry.path().filename().string();
    step.rel = rel.empty() ? step.name : rel + "/" + step.name;
    step.path = entry.path().string();
    std::error_code kindEc;
    // symlink_status does not follow links, so a link to a folder stays "other" and is never
    // entered, which rules out endless loops.
    auto status = entry.symlink_status(kindEc);
    if (kindEc) {
      if (passOver) continue;
      return errs::Error::System("stat", step.path, kindEc);
    }
    if (fs::is_directory(status))
      step.kind = EntryKind::folder;
    else if (fs::is_regular_file(status))
      step.kind = EntryKind::file;
    Visit answer = visit(step);
    if (!answer.status) return answer.status;
    if (step.kind == EntryKind::folder && !answer.skip) {
      if (auto st = walkIn(entry.path(), step.rel, passOver, visit); !st) return st;
    }
  }
  return {};
}

}  // namespace

errs::Status Walk(const std::string& root, bool passOver,
                  const std::function<Visit(const WalkEntry&)>& visit) {
  return walkIn(root, "", passOver, visit);
}

// The slash matters: "lib/a.js" matches, "lib" itself and "library/a.js" do not.
bool UnderLib(const std::string& rel) { return rel.starts_with("lib/"); }

}  // namespace tulvo::motion
