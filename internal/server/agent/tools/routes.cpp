/*
 * Binds the agent tools' HTTP endpoints to a mux, in three groups that can be mounted separately.
 * Lookup and tool calls are wrapped in the project guard, while the MCP endpoint passes only the
 * script guard, so it can serve without an open project.
 */
#include "internal/server/agent/tools/routes.h"

#include "internal/server/agent/tools/mcp.h"
#include "internal/server/agent/tools/tools_http.h"
#include "internal/server/agent/tools/vocabulary.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/script_guard.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

// The number's range is not checked here: "-2" gives -2 and "0" gives 0, while "3x" and "" give
// 12.
int64_t limitOf(std::string_view text) { return textfmt::WholeOf(text).value_or(12); }

void Routes(const server::Server& s, server::Mux& mux) {
  // The project is not used; the route still stands behind the project guard.
  mux.Handle("GET /api/lookup", server::need(s, [](server::Response& res, server::Request& req) {
               server::WriteJSON(res, Lookup(req.Query("q"), limitOf(req.Query("limit"))));
             }));
}

void CallsModule(const server::Server& s, server::Mux& mux) {
  // The server is captured by value because the handler is called after this function has
  // returned.
  mux.Handle("POST /api/tools/{name}",
             server::need(s, [s](server::Response& res, server::Request& req) {
               CallToolHTTP(s, res, req);
             }));
}

void McpModule(const server::Server& s, server::Mux& mux) {
  // The project-less view's threads have an endpoint too.
  auto mcp = [s](server::Response& res, server::Request& req) {
    if (server::ScriptGuard(s, res, req)) Mcp(s, res, req);
  };
  mux.Handle("POST /mcp/{run}", mcp);
  mux.Handle("GET /mcp/{run}", mcp);
}

}  // namespace tulvo::tools
