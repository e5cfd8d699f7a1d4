// The agent tools' routes on a project's table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::tools {

// GET /api/lookup.
void Routes(const server::Server& s, server::Mux& mux);
// POST /api/tools/{name}.
void CallsModule(const server::Server& s, server::Mux& mux);
// POST and GET /mcp/{run}, behind the script guard.
void McpModule(const server::Server& s, server::Mux& mux);

// The limit a query parameter asks for: a whole number, else 12.
int64_t limitOf(std::string_view text);

}  // namespace tulvo::tools
