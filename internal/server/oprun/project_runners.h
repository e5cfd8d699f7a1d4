// The runners of the project ops inside the open project: its settings and
// facts, keeping and discarding a proposal, a proposal's brief, and what is
// seen in a source stretch by stretch.
#pragma once

#include <map>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// The runners by op name.
std::map<std::string, server::OpRunner, std::less<>> projectRunners();

// project.set: the settings given, the frame, rate and proxy checked first;
// answers the settings.
errs::Result<server::OpOut> RunProjectSet(server::OpCall& c);
// project.keep and project.discard of the call's proposal.
errs::Result<server::OpOut> RunKeep(server::OpCall& c);
errs::Result<server::OpOut> RunDiscard(server::OpCall& c);

// The proposal the call names, else the one its caller works in.
errs::Result<std::string> proposalOf(const server::OpCall& c);

}  // namespace tulvo::oprun
