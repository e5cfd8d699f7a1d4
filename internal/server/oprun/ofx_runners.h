// The picture plug-in ops: effect.plugins lists the OpenFX plug-ins on this
// machine, and effect.ofx adds, changes or takes off one of a clip's,
// landing the whole chain as one effect.ofx_chain edit.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

errs::Result<server::OpOut> RunPlugins(server::OpCall& c);
errs::Result<server::OpOut> RunOFX(server::OpCall& c);

// effect.plugins and effect.ofx.
std::map<std::string, server::OpRunner, std::less<>> ofxRunners();

}  // namespace tulvo::oprun
