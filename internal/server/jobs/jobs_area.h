// The project's render queue, kept in its record's JobsSlot: every package
// that reaches a project's queue goes through JobsOf.
#pragma once

#include <memory>

#include "internal/server/host/host.h"
#include "internal/server/jobs/jobs.h"

namespace tulvo::jobs {

// A queue for the project's view, its worker started, its renders drawn by
// the render run.
std::unique_ptr<Jobs> NewJobs(const server::Server& s);

// The project's queue, made with NewJobs on first use. The project-less
// view's is never bound to a project and journals nothing.
Jobs& JobsOf(const server::Server& s);

}  // namespace tulvo::jobs
