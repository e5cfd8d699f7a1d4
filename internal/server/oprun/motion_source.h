// What a composition holds, for an agent about to change it: its files,
// the params it declares and one file's text; a starter's page when no
// composition has the name.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// The composition of the project, else the starter, of that name; with a
// path, that file's text too (at most 2 MiB).
errs::Result<nlohmann::json> motionSource(const server::Server& s, const std::string& name,
                                          const std::string& path);

// motion.source.
errs::Result<server::OpOut> runMotionSource(server::OpCall& c);

}  // namespace tulvo::oprun
