// The fonts a title can use, as the agent reads them: the built-in faces by
// id and the families found on the machine and in the open projects.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/server/host/opcall.h"
#include "internal/text/fonts_found.h"

namespace tulvo::tools {

// What=fonts over the process's font scan, for the query and page (1 up).
server::OpOut AgentFonts(std::string_view q, int64_t page);

// The same over the given found fonts.
server::OpOut agentFonts(std::string_view q, int64_t page,
                         const std::vector<text::FoundFont>& found);

}  // namespace tulvo::tools
