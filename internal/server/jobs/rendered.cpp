/*
 * Keeps one JSON list of the files finished renders made, and tells whether a path is in it.
 * NoteRendered reads the whole list, changes it and writes it back, while Rendered reads it
 * afresh, both under one mutex, so notes from several queues in the process don't undo each other.
 * Failures are logged and not returned.
 */
#include "internal/server/jobs/rendered.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"

namespace tulvo::jobs {

namespace {

// The oldest entries go past this many, so the record stays small.
constexpr std::size_t kKept = 10000;

// Every project's queue notes into the one record.
std::mutex& recordMu() {
  static std::mutex mu;
  return mu;
}

std::vector<std::string> readRecord(const std::string& app) {
  std::vector<std::string> paths;
  if (auto st = safefile::ReadJSON(RenderedRecord(app), paths); !st) {
    logtail::Logf("the record of finished renders can't be read: {}", st.error().message());
    // An unreadable record counts as empty, so Rendered answers no for every path.
    return {};
  }
  return paths;
}

}  // namespace

std::string RenderedRecord(const std::string& app) { return app + "/renders.json"; }

void NoteRendered(const std::string& app, const std::string& path) {
  if (app.empty() || path.empty()) return;
  std::lock_guard lock(recordMu());
  auto paths = readRecord(app);
  // A path rendered again moves to the end, so it's listed once and the front holds the oldest:
  // 10001 paths lose the first.
  std::erase(paths, path);
  paths.push_back(path);
  if (paths.size() > kKept) paths.erase(paths.begin(), paths.end() - kKept);
  errs::Status st = safefile::MakeDirs(app, 0755);
  if (st)
    st = safefile::Write(RenderedRecord(app), jsonform::layOut(jsonform::toJSON(paths)), 0644);
  if (!st) logtail::Logf("the record of finished renders can't be saved: {}", st.error().message());
}

bool Rendered(const std::string& app, const std::string& path) {
  if (app.empty() || path.empty()) return false;
  std::lock_guard lock(recordMu());
  auto paths = readRecord(app);
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

}  // namespace tulvo::jobs
