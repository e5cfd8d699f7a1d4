/*
 * Keeps the seen hint ids in one JSON file. seeHints reads, merges and writes under a mutex, while
 * ReadHints takes no lock. Neither checks the names, so ids from outside should go through
 * validHints first.
 */
#include "internal/server/host/hints.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include <re2/re2.h>
#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"

namespace tulvo::server {

namespace {

struct hintsFile {
  std::vector<std::string> seen;
  static constexpr auto fields() { return std::tuple{jsonform::field("seen", &hintsFile::seen)}; }
};

const RE2& hintName() {
  // Compiled on the first call and then shared; the language makes this initialisation
  // thread-safe.
  static const RE2 re("^[a-z][a-z0-9-]{0,31}$");
  return re;
}

// Two requests that mark hints at once both end up in the file.
std::mutex hintMu;

}  // namespace

std::vector<std::string> ReadHints(const std::string& dataDir) {
  hintsFile f;
  if (auto st = safefile::ReadJSON((std::filesystem::path(dataDir) / "hints.json").string(), f);
      !st) {
    logtail::Logf("hints: {}", st.error().message());
    return {};
  }
  return f.seen;
}

bool validHints(const std::vector<std::string>& ids) {
  return std::ranges::all_of(ids,
                             [](const std::string& id) { return RE2::FullMatch(id, hintName()); });
}

std::pair<std::vector<std::string>, errs::Status> seeHints(const std::string& dataDir,
                                                           const std::vector<std::string>& ids) {
  std::lock_guard lock(hintMu);
  // Read under the lock, or two merges could start from the same list and one would be lost.
  // ReadHints mustn't take hintMu itself, as this thread already holds it.
  hintsFile f{ReadHints(dataDir)};
  // The search covers the ids just added, so one given twice is stored once.
  for (const auto& id : ids)
    if (std::ranges::find(f.seen, id) == f.seen.end()) f.seen.push_back(id);
  if (auto st = safefile::MakeDirs(dataDir, 0755); !st) return {std::move(f.seen), st};
  // Two spaces of indent, in the record's key order.
  const std::string text = nlohmann::ordered_json::parse(jsonform::toJSON(f)).dump(2);
  auto st = safefile::Write((std::filesystem::path(dataDir) / "hints.json").string(), text, 0644);
  return {std::move(f.seen), std::move(st)};
}

}  // namespace tulvo::server
