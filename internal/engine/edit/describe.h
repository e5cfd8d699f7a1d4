// The one-line labels people see for edit commands: in a timeline's history,
// on proposals and on the batches the op runner lands.
#pragma once

#include <string>
#include <string_view>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

// The label of one command, naming clips and places as the timeline and the
// sources show them before the command runs. Never fails: a name the engine
// does not know reads as itself with spaces for underscores.
std::string Describe(const Timeline& t, const Sources& sources, const Op& op);

using textfmt::capital;

}  // namespace tulvo::engine
