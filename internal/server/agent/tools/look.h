// The look tool: pictures of the cut as the artist would see it (frames,
// strips, contact sheets, comparisons, scopes), with the call's proposal
// laid over the timeline, and the pictures an agent run looked at kept in
// its folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/host/opcall.h"
#include "internal/server/picture/readback/contact_sheet.h"

namespace tulvo::tools {

// One look as its mode handler gets it: the call, its view and the
// picture width and crop it asked for.
struct Look {
  const ToolCall& call;
  server::OpCall op;
  server::TimelineView view;
  int64_t width = 640;
  std::optional<server::Crop> crop;
};

// An answer of a text and one picture.
server::OpOut Pictured(nlohmann::json text, std::string picture);

// The handler: answers the `what` the call names.
errs::Result<server::OpOut> toolLook(const server::Server& s, const ToolCall& call);

// what=strip and what=sheet.
errs::Result<server::OpOut> lookFrames(const server::Server& s, const Look& look);

// The sheet the import kept of the source, when the call asks for a plain
// sheet of it at the kept width.
std::optional<readback::Kept> keptSheetAsked(const server::Server& s, const server::OpCall& op,
                                             const engine::Source& src);

// One sheet a source, for several sources at once.
errs::Result<server::OpOut> lookSheets(const server::Server& s, const ToolCall& call,
                                       const std::vector<std::string>& ids);

// The caption of a source's sheet.
std::string sheetCaption(const std::string& id, const std::vector<int64_t>& read,
                         const std::vector<int64_t>& missed);

// Two timelines side by side, a row a frame.
errs::Result<server::OpOut> lookCompare(const server::Server& s, const Look& look);

// Keeps a picture the run looked at in its folder: the link to it, or empty
// when it could not be written.
std::string keepSeen(const server::Server& s, const std::string& run, const std::string& jpeg);

}  // namespace tulvo::tools
