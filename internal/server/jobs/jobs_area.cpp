/*
 * Hands out a project's one queue from its record's slot, building it and starting its worker on
 * first use.
 */
#include "internal/server/jobs/jobs_area.h"

namespace tulvo::jobs {

namespace {

struct jobsArea {
  std::unique_ptr<Jobs> jobs;
};

}  // namespace

std::unique_ptr<Jobs> NewJobs(const server::Server& s) { return std::make_unique<Jobs>(s); }

Jobs& JobsOf(const server::Server& s) {
  return *s.proj->JobsSlot.Get<jobsArea>([&s] { return new jobsArea{NewJobs(s)}; }).jobs;
}

}  // namespace tulvo::jobs
