#include "internal/server/cloud/updates.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"

namespace tulvo::cloud {

using server::Request;
using server::Response;
using server::Server;

namespace {

// A running script may read the state but never change it.
bool fromScript(Response& res, const Request& req) {
  if (req.Header("X-Tulvo-Script").empty()) return false;
  server::Fail(res, 403, "a script the agent runs can't update the app");
  return true;
}

void get(const Server& s, Response& res, Request&) {
  server::WriteJSON(res, UpdatesOf(*s.host).Snapshot());
}

void check(const Server& s, Response& res, Request&) {
  Updates& u = UpdatesOf(*s.host);
  auto state = u.Snapshot();
  if (state.value("state", "") == "off")
    return server::Fail(res, 409, "only the installed app updates itself");
  u.Ask("check");
  server::WriteJSON(res, state);
}

void report(const Server& s, Response& res, Request& req) {
  auto body = server::ReadBody(req);
  auto now = UpdatesOf(*s.host).Report(body ? *body : nlohmann::json());
  if (!now) return server::Fail(res, 400, now.error().message());
  server::WriteJSON(res, *now);
}

// The shell's long poll. Taking the action empties the slot, so only the
// app's own caller may: never a script or an agent's token.
void next(const Server& s, Response& res, Request& req) {
  server::HangUpWatch watch(req);
  auto action = UpdatesOf(*s.host).WaitNext(watch.Token());
  if (!action) {
    req.Streamed = true;  // nobody to answer
    return;
  }
  server::WriteJSON(res, nlohmann::json{{"action", *action}});
}

using Route = void (*)(const Server&, Response&, Request&);

// The app's alone: a script hears why, agents the app routes' refusal.
server::Handler appOnly(const Server& s, Route r) {
  auto app = server::appRoute([s, r](Response& res, Request& req) { r(s, res, req); });
  return [app](Response& res, Request& req) {
    if (!fromScript(res, req)) app(res, req);
  };
}

// Scripts read the state too.
server::Handler readable(const Server& s) {
  auto app = server::appRoute([s](Response& res, Request& req) { get(s, res, req); });
  return [s, app](Response& res, Request& req) {
    if (!req.Header("X-Tulvo-Script").empty()) return get(s, res, req);
    app(res, req);
  };
}

}  // namespace

void UpdateStateModule(const Server& s, server::Mux& mux) {
  mux.Handle("GET /api/update", readable(s));
  mux.Handle("POST /api/update/check", appOnly(s, check));
}

void UpdatePollModule(const Server& s, server::Mux& mux) {
  mux.Handle("POST /api/update/report", appOnly(s, report));
  mux.Handle("GET /api/update/next", appOnly(s, next));
}

}  // namespace tulvo::cloud
