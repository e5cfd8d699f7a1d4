// The inspect tool: the agent's read-only window on the open project, one
// question per `what`, each read with the call's proposal laid over the
// timeline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/agent/tools/source_search.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/host/opcall.h"

namespace tulvo::tools {

// The handler: answers the `what` the call names.
errs::Result<server::OpOut> toolInspect(const server::Server& s, const ToolCall& call);

// what=ops: one op's definition for its exact name, else the search.
errs::Result<server::OpOut> inspectOps(const server::Server& s, const ToolCall& call,
                                       const std::string& q, bool full, int64_t page);

// The calls of the script client the query names, each {call, about}.
nlohmann::json scriptHelpers(std::string_view q);

// What the import prepared of a source for the agent.
struct Preparation {
  std::optional<Heard> heard;
  bool sheet = false;      // a contact sheet is kept
  bool preparing = false;  // imported, its analysis not ready yet
};
Preparation Prepared(const server::Server& s, const engine::Source& src, double fps);

// The note of what=sources: what is still coming in or being read, and how
// to read heard.
std::string sourcesNote(const server::Server& s, const std::vector<SourceHit>& hits, double fps);

// what=sources and what=transcript.
errs::Result<server::OpOut> inspectSources(const server::Server& s, const ToolCall& call);
errs::Result<server::OpOut> inspectTranscript(const server::Server& s, const ToolCall& call);

}  // namespace tulvo::tools
