// Every finding on a timeline (check.run): the engine's checks, shot-length
// outliers and, when asked, the checks of its mix.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/records.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// check.run by op name.
std::map<std::string, server::OpRunner, std::less<>> checkRunners();

// The engine's checks over the project's sources, then the shots far from
// brief seconds (else from the cut's median), then with sound the mix's
// checks. Never fails: a mix that cannot be listened to is one finding,
// "sound@0".
std::vector<engine::Finding> ChecksOf(const server::Server& s,
                                      std::shared_ptr<const engine::Timeline> t, bool sound,
                                      double briefShot);

}  // namespace tulvo::oprun
