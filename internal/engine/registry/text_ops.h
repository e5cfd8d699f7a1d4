// The title style that the text ops share: one param for each styling
// field of a title, each landing in the command's style under its name.
#pragma once

#include <vector>

#include "internal/engine/registry/opdef.h"

namespace tulvo::registry {

// A fresh list each call, so an op may change its copy. Every param is
// kept: a field the call leaves out is not sent, and the title keeps what
// its look or earlier edits gave it.
std::vector<Param> titleStyle();

}  // namespace tulvo::registry
