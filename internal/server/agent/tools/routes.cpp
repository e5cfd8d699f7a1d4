#include "internal/server/agent/tools/routes.h"

#include <charconv>
#include <optional>

#include "internal/server/agent/tools/mcp.h"
#include "internal/server/agent/tools/tools_http.h"
#include "internal/server/agent/tools/vocabulary.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/script_guard.h"
#include "internal/server/http/reply.h"

namespace tulvo::tools {

std::optional<int64_t> wholeOf(std::string_view text) {
  // from_chars takes a minus but not a plus.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

int64_t limitOf(std::string_view text) { return wholeOf(text).value_or(12); }

void Routes(const server::Server& s, server::Mux& mux) {
  // The project is not used; the route still stands behind the project guard.
  mux.Handle("GET /api/lookup", server::need(s, [](server::Response& res, server::Request& req) {
               server::WriteJSON(res, Lookup(req.Query("q"), limitOf(req.Query("limit"))));
             }));
}

void CallsModule(const server::Server& s, server::Mux& mux) {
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
