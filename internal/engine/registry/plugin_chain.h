// The build shared by the two plug-in chain ops (OpenFX on a clip's picture,
// sound plug-ins on its sound): the whole new chain in one set command.
#pragma once

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/registry/opdef.h"

namespace tulvo::registry {

enum class ChainOf { picture, sound };

// One set with the clip's id and the chain argument as the clip's ofx (or
// sound_plugins) list, entries in the caller's order and unchanged. It
// reads no plug-in: the runners that test one plug-in land here.
Lowered pluginChain(ChainOf which, const engine::Timeline& t, const Args& args);

}  // namespace tulvo::registry
