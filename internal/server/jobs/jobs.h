// A project's render queue: its jobs, oldest first, and the journal
// cache/jobs.json through which they outlive a restart of the backend.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/server/host/host.h"
#include "internal/server/jobs/job.h"

namespace tulvo::jobs {

class Jobs {
 public:
  explicit Jobs(server::Server s) : S(s) {}
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  server::Server S;
  // Guards the list, the counter, Dir, Project, closed and every job's
  // fields.
  std::mutex Mu;
  std::vector<std::shared_ptr<Job>> List_;
  int64_t n = 0;        // the highest job number used
  std::string Dir;      // the project's renders folder
  std::string Project;  // the project folder; empty: nothing is journalled
  bool closed = false;  // no new job is taken

  // A project opened: cancels what the last one had queued or running,
  // binds the queue to the open project and reads its journal.
  void Reset();
  // Writes the journal, one write at a time.
  void Save();
  // The job itself (its fields are read under Mu), or none.
  std::shared_ptr<Job> Find(const std::string& id);
  // Whether a done job's file or path is one of the paths (as text).
  bool Made(const std::vector<std::string>& paths);

  // The journal's path; empty without a project.
  std::string Journal();

 private:
  void load();
  // Whether a done job's file may be served and opened: inside the
  // project folder, or listed by the backend's own record of its renders.
  bool trusted(const std::string& path) const;

  std::mutex saving_;
};

}  // namespace tulvo::jobs
