// What the motion ops' lowerings share: a clip's motion record made from an
// op's arguments, and the check of the sources its inputs name.
#pragma once

#include "internal/engine/model/look.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/registry/opdef.h"
#include "internal/errs/error.h"

namespace tulvo::registry {

// A new motion: the base with the call's params and keys merged over its
// own, and its seed, size, aspect and inputs (replaced whole) as given. A
// size of 1080p and an aspect of "timeline" are kept as empty, the default.
errs::Result<engine::Motion> motionOf(const engine::Motion& base, const Args& args);

// Every input "media:<id>" names a source of the table; clip inputs are
// the engine's to check.
errs::Status mediaInputs(const engine::Sources& sources, const engine::Motion& m);

}  // namespace tulvo::registry
