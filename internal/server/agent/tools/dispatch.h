// Every call of one of the agent's tools, over MCP or HTTP: the tool found
// and its arguments read, the artist asked first where the tool needs it,
// the handler run, its outcome as the op envelope, a step for a failure
// and one audit line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::tools {

// The outcome of one call: the envelope (without pictures), the pictures
// the handler made and its error.
struct ToolAnswer {
  nlohmann::json Envelope;
  std::vector<std::string> Images;
  std::optional<errs::Error> Err;
};

ToolAnswer RunTool(const server::Server& s, std::string_view name, std::string_view raw,
                   const server::ToolCtx& ctx);

// RunTool for an agent's MCP call, with the stall watch told, the working
// rules and the artist's edits added: the MCP tool-call result as compact
// JSON.
std::string CallTool(const server::Server& s, std::string_view name, std::string_view raw,
                     const server::ToolCtx& ctx);

// A deadline that ran out without a hint of its own becomes one that tells
// the agent what to do instead; every other error passes unchanged.
std::optional<errs::Error> Actionable(std::string_view tool, std::optional<errs::Error> err);

// Asks the artist where the run's plan or the tool and its arguments need
// it, showing the card's arguments: none to go ahead, else the refusal.
errs::Status askFirst(const server::Server& s, const ToolCall& call, const Tool& tool,
                      const CardArgs& card = {});

// Runs the ask, beating the call's progress every ProgressBeat while it
// waits, so the agent's client keeps the call open.
errs::Status waitingForArtist(const ToolCall& call, const std::function<errs::Status()>& ask);

// The MCP content item of a picture as compact JSON: PNG when its bytes say
// so, else JPEG.
std::string ImageItem(const std::string& bytes);

}  // namespace tulvo::tools
