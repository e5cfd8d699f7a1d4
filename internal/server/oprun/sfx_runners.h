// The runners of the sound-effect library's ops.
#pragma once

#include <map>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// media.sfx and media.sfx_add.
std::map<std::string, server::OpRunner, std::less<>> sfxRunners();

// media.sfx: the library entries matching q at the call's rate.
errs::Result<server::OpOut> RunSfx(server::OpCall& c);
// media.sfx_add: each of ids a source of the project, in order; those made
// before a failing id stay.
errs::Result<server::OpOut> RunSfxAdd(server::OpCall& c);

}  // namespace tulvo::oprun
