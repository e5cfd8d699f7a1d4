// The runners of the grade gallery, shot matching and CDL export, entered
// into the process-wide op runner table at start-up.
#pragma once

#include <map>
#include <string>

#include "internal/server/host/opcall.h"

namespace tulvo::grading {

// The runners by op name.
std::map<std::string, server::OpRunner, std::less<>> GradeRunners();

// Writes them into server::OpRunners(). Run once at start-up, before any
// request is served.
void StartUp();

}  // namespace tulvo::grading
