// The proposals an agent run works in: its named variants side by side on
// one timeline, and the proposal a brief is written on.
#pragma once

#include <string>

#include "internal/errs/error.h"
#include "internal/server/agent/tools/tool_table.h"

namespace tulvo::tools {

// Makes variant name the run's proposal, made empty on the call's timeline
// or, with from, as a copy of that variant; the run's unnamed proposal
// becomes variant "a" first. Nothing without an agent run or a name.
errs::Status useVariant(const server::Server& s, const ToolCall& call, const std::string& name,
                        const std::string& from);

// Makes sure the run has an active proposal on the call's timeline to hold
// a brief: a new empty one labelled name when it has none there.
errs::Status openForBrief(const server::Server& s, const ToolCall& call, const std::string& name);

}  // namespace tulvo::tools
