// The look tool's modes that hear or watch the cut rather than show single
// frames: a source's sound, the mix's loudness, the cut watched over a
// range, and the cut reviewed as a whole. Each answers the call whose view
// the look read first.
#pragma once

#include "internal/errs/error.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/host/opcall.h"

namespace tulvo::tools {

// A source's waveform with its beats, bars and hits, and the cuts over it.
errs::Result<server::OpOut> lookSound(const server::Server& s, const ToolCall& call,
                                      server::OpCall& c, const server::TimelineView& view);

// The mix's loudness every half second over the range, against the targets.
errs::Result<server::OpOut> lookLoudness(const server::Server& s, const ToolCall& call,
                                         server::OpCall& c, const server::TimelineView& view);

// The cut watched over the range: what a viewer would stumble on, and a
// sheet of frames spread over it.
errs::Result<server::OpOut> lookWatch(const server::Server& s, const ToolCall& call,
                                      server::OpCall& c, const server::TimelineView& view);

// The cut's numbers, sheets, checks and brief with the rubric the agent
// scores it by; of a named variant of the run, or of the view.
errs::Result<server::OpOut> lookReview(const server::Server& s, const ToolCall& call,
                                       server::OpCall& c, const server::TimelineView& view);

}  // namespace tulvo::tools
