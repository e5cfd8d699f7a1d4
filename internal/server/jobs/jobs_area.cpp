#include "internal/server/jobs/jobs_area.h"

namespace tulvo::jobs {

namespace {

struct jobsArea {
  std::unique_ptr<Jobs> jobs;
};

}  // namespace

std::unique_ptr<Jobs> NewJobs(const server::Server& s) {
  return std::make_unique<Jobs>(s,
                                [](std::stop_token, const std::shared_ptr<Job>&) -> errs::Status {
                                  return errs::Error("render has nothing to run it here");
                                });
}

Jobs& JobsOf(const server::Server& s) {
  return *s.proj->JobsSlot.Get<jobsArea>([&s] { return new jobsArea{NewJobs(s)}; }).jobs;
}

}  // namespace tulvo::jobs
