// The runners of the motion ops that make and change compositions: a
// composition made and landed as a motion clip, one revised into a new
// folder the clip then uses, and the starters listed; and the table of
// every motion runner.
#pragma once

#include <map>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// motion.create; the photo ops make their compositions through it too.
errs::Result<server::OpOut> RunMotionCreate(server::OpCall& c);

// The runners of every motion op: those above, and the stills, the check,
// the drawing and the export of a clip.
std::map<std::string, server::OpRunner, std::less<>> MotionRunners();

}  // namespace tulvo::oprun
