/*
 * Keeps the render list in a JSON journal in the project's cache folder and reads it back. Save
 * copies the list while holding Mu and writes the copy after releasing it. The load method filters
 * what it read before a job enters List_, using JobNumber for the id and trusted for the file of a
 * done job. A journal found only in Dir is read from there and moved by a Save.
 */
#include "internal/server/jobs/jobs.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/jobs/rendered.h"

namespace tulvo::jobs {

namespace fs = std::filesystem;

namespace {

std::string journalIn(const std::string& folder) { return folder + "/jobs.json"; }

bool inside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  // Links resolved, so a link in the project folder can't lead out of it.
  const fs::path f = fs::weakly_canonical(file, ec);
  if (ec) return false;
  const fs::path d = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  // For the folder /p, the file /p/a.mov gives a.mov and passes, while /q/a.mov gives ../q/a.mov
  // and fails. An empty result means that no relative path exists, and "." is the folder itself.
  const fs::path rel = f.lexically_relative(d);
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace

// Zero stands for an id without a usable number: "j12" gives 12, while "j12x", "j-3", "j0" and a
// number too large for int64_t give 0.
int64_t JobNumber(std::string_view id) {
  if (id.size() < 2 || id[0] != 'j') return 0;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(id.data() + 1, id.data() + id.size(), v);
  if (ec != std::errc() || end != id.data() + id.size() || v < 0) return 0;
  return v;
}

std::string Jobs::Journal() {
  std::lock_guard lock(Mu);
  return Project.empty() ? "" : journalIn(Project + "/cache");
}

void Jobs::Save() {
  // Held over both the copy and the write, so that two saves can't finish in the wrong order and
  // leave the older list on disk.
  std::lock_guard saving(saving_);
  std::string text, project;
  {
    std::lock_guard lock(Mu);
    project = Project;
    if (project.empty()) return;
    std::vector<Job> list;
    list.reserve(List_.size());
    for (const auto& job : List_) list.push_back(*job);
    text = jsonform::layOut(jsonform::toJSON(list));
  }
  const std::string cache = project + "/cache";
  errs::Status st = safefile::MakeDirs(cache, 0755);
  if (st) st = safefile::Write(journalIn(cache), text, 0644);
  if (!st) logtail::Logf("the render list can't be saved: {}", st.error().message());
}

bool Jobs::trusted(const std::string& path) const {
  return inside(path, Project) || Rendered(S.host ? S.host->App : "", path);
}

void Jobs::load() {
  std::string project, dir;
  {
    std::lock_guard lock(Mu);
    project = Project;
    dir = Dir;
  }
  if (project.empty()) return;
  const std::string now = journalIn(project + "/cache");
  std::string from = now;
  auto text = safefile::Read(from, safefile::kRecordLimit);
  // Only a missing journal leads to the one in Dir. One that exists but can't be read ends the
  // load, so an older list doesn't take its place.
  if (!text && text.error().code() == std::errc::no_such_file_or_directory) {
    from = journalIn(dir);
    text = safefile::Read(from, safefile::kRecordLimit);
  }
  if (!text) return;
  std::vector<Job> read;
  if (!jsonform::fromJSON(*text, read)) return;
  {
    std::lock_guard lock(Mu);
    for (auto& job : read) {
      const int64_t number = JobNumber(job.id);
      // An id of another form could never be told apart from a new one.
      if (number == 0) continue;
      if (core::JobActive(job.status)) job.To("paused");
      if (job.path.empty() && !job.file.empty())
        job.path = dir + "/" + fs::path(job.file).filename().string();
      if (job.status == "done") {
        std::error_code ec;
        // A journal may name any file: a done job keeps one only where the
        // backend could have made it.
        if (job.path.empty() || !fs::exists(job.path, ec) || !trusted(job.path)) continue;
      }
      if (number > n) n = number;
      List_.push_back(std::make_shared<Job>(std::move(job)));
    }
  }
  // Save takes Mu itself, so the block above has to release it first. The old journal goes only
  // once the new one exists, as a failed Save is logged and not returned.
  if (from != now) {
    Save();
    std::error_code ec;
    if (fs::exists(now, ec)) fs::remove(from, ec);
  }
}
}  // namespace tulvo::jobs
