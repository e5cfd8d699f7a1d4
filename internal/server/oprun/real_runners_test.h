// The backend's op runners for as long as it lives, and the table as it
// was once it goes: the table is the process's, and a test that leaves
// runners in it changes what later tests in the same program find.
#pragma once

#include <map>
#include <string>

#include "internal/server/host/opcall.h"
#include "internal/server/oprun/runners.h"

namespace tulvo::oprun::testing {

struct RealRunners {
  std::map<std::string, server::OpRunner, std::less<>> was = server::OpRunners();
  RealRunners() { StartUp(); }
  ~RealRunners() { server::OpRunners() = was; }
  RealRunners(const RealRunners&) = delete;
  RealRunners& operator=(const RealRunners&) = delete;
};

}  // namespace tulvo::oprun::testing
