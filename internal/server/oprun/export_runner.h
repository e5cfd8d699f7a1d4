// The runner of interchange.export: a timeline written as OTIO, FCPXML,
// an EDL or AAF, into the project's Exports folder unless a path is given.
#pragma once

#include <map>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

std::map<std::string, server::OpRunner, std::less<>> exportRunners();

errs::Result<server::OpOut> RunExport(server::OpCall& c);

}  // namespace tulvo::oprun
