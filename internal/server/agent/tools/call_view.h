// The timeline a tool call works on and that timeline as the caller sees
// it, with the call's proposal laid over it.
#pragma once

#include <string>

#include "internal/errs/error.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/host/opcall.h"

namespace tulvo::tools {

// The "timeline" argument when given, else the one the dispatcher chose,
// else the context's.
std::string TimelineOf(const ToolCall& call);

// The call as an op call: its arguments, its timeline and its proposal as
// the draft the op's view lays over the timeline.
server::OpCall OpCallOf(const ToolCall& call);

// OpCallOf(call).View().
errs::Result<server::TimelineView> ViewOf(const ToolCall& call);

}  // namespace tulvo::tools
