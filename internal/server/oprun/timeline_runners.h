// The runners of the timeline ops that call the engine rather than land an
// edit: a new timeline, and undo and redo of the op's timeline.
#pragma once

#include <map>
#include <string>

#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// timeline.new, timeline.undo and timeline.redo.
std::map<std::string, server::OpRunner, std::less<>> timelineRunners();

}  // namespace tulvo::oprun
