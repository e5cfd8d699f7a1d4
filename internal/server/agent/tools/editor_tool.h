// Which of the editor's tools a tool call names, as an agent program shows
// the call: behind the editor's MCP server prefix, marked "(editor)", or
// by the tool's title.
#pragma once

#include <optional>
#include <string_view>

#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/tools/tool_table.h"

namespace tulvo::tools {

// The tool the title names, or null.
const Tool* EditorToolNamed(std::string_view title);

// Whether the title names one of the editor's tools.
bool EditorTool(std::string_view title);

// The tool a permission request is about: only requests of the kind "other"
// (or none) are the editor's, since agent programs give their own tools a
// kind.
std::optional<runs::AskedTool> ToolAsked(std::string_view title, std::string_view kind);

}  // namespace tulvo::tools
