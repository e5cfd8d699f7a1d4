/*
 * Collects a folder's entries first and sorts them afterwards, because directory iteration
 * promises no order.
 */
#include "internal/safefile/entries.h"

#include <algorithm>

namespace tulvo::safefile {

namespace fs = std::filesystem;

std::vector<fs::directory_entry> SortedEntries(const fs::path& dir, std::error_code& ec) {
  std::vector<fs::directory_entry> entries;
  fs::directory_iterator it(dir, ec);
  if (ec) return entries;
  // Kept apart from ec, so a listing cut short part way returns with ec still clear.
  std::error_code step;
  for (; it != fs::directory_iterator(); it.increment(step)) {
    if (step) break;
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

}  // namespace tulvo::safefile
