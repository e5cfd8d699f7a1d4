/*
 * Wraps route handlers in checks that either answer the request themselves or pass it to the
 * wrapped handler. An op request is first sorted by the registry's permission: a host-level op
 * meets only the script guard, while any other op goes through need, which asks for an engine
 * before it runs the guard. needTool is a separate wrapper that depends on the state of a runtime
 * part.
 */
#include "internal/server/host/adapters.h"

#include "internal/engine/registry/registry.h"
#include "internal/jsonform/writer.h"
#include "internal/server/host/script_guard.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {

Handler need(const Server& s, Handler next) {
  return [s, next = std::move(next)](Response& res, Request& req) {
    if (!s.Engine()) {
      res.result(409);
      res.set(http::field::content_type, "application/json");
      res.body() = R"({"error":"no project is open"})";
      return;
    }
    if (!ScriptGuard(s, res, req)) return;
    next(res, req);
  };
}

Handler needTool(const Server& s, std::string component, Handler next) {
  return
      [s, component = std::move(component), next = std::move(next)](Response& res, Request& req) {
        const auto& rt = s.host->Rt;
        // Without a runtime object nothing can be fetched, so the request goes straight on.
        if (!rt || rt->Ready(component)) {
          next(res, req);
          return;
        }
        rt->Get({component});
        std::string body;
        jsonform::Writer w(body);
        w.beginObject();
        w.key("error");
        w.string("Getting ready");
        w.key("needs");
        w.string(component);
        w.endObject();
        body += '\n';
        res.result(503);
        res.set(http::field::retry_after, "2");
        res.set(http::field::content_type, "application/json");
        res.body() = std::move(body);
      };
}

bool hostOp(std::string_view name) {
  auto op = registry::ByName(name);
  return op && op->Permission == "app";
}

Handler OpRoute(const Server& s, Handler next) {
  // next is copied here because the lambda below moves the original for the host-level ops.
  Handler needed = need(s, next);
  return [s, next = std::move(next), needed = std::move(needed)](Response& res, Request& req) {
    if (!hostOp(req.PathValue("name"))) return needed(res, req);
    if (ScriptGuard(s, res, req)) next(res, req);
  };
}

}  // namespace tulvo::server
