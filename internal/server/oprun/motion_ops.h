// The runners of the motion ops that make and change compositions: a
// composition made and landed as a motion clip, one revised into a new
// folder the clip then uses, and the starters listed.
#pragma once

#include <map>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// motion.create; the photo ops make their compositions through it too.
errs::Result<server::OpOut> RunMotionCreate(server::OpCall& c);

// motion.create, motion.edit_source, motion.source and motion.templates.
std::map<std::string, server::OpRunner, std::less<>> MotionRunners();

}  // namespace tulvo::oprun
