/*
 * Turns requests about the host into an action name and a time. hostRoute and installUpdate pass
 * both to after and answer with what it returns, while a GET or HEAD gets the plain status.
 * hostCancel clears the pending action in the state shared through hostLife, signals Activity if
 * there is one, and answers the status read after that.
 */
#include "internal/server/routes/host_routes.h"

#include <mutex>

#include "internal/server/host/host_actions.h"
#include "internal/server/host/status.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {

namespace {

// The text member of an object, else "".
std::string text(const nlohmann::json& j, const char* key) {
  // find runs on objects alone; another kind, such as the null left by a failed read, takes end
  // and gives "".
  auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

void hostRoute(const Server& s, Response& res, Request& req) {
  if (!req.Header("X-Tulvo-Script").empty())
    return Fail(res, 403, "a script the agent runs can't update the app");
  // The table sends HEAD here with GET; it reads, like GET.
  const http::verb method = req.msg.method();
  if (method == http::verb::get || method == http::verb::head)
    return WriteJSON(res, Status(*s.host));
  // A missing or unreadable body asks for the defaults.
  nlohmann::json body;
  if (!ReadJSON(req, body)) body = nullptr;
  std::string when = text(body, "when");
  if (when.empty()) when = "idle";
  if (when != "idle" && when != "now") return Fail(res, 400, "when is idle or now");
  std::string action = "restart";
  if (req.path == "/api/host/stop") {
    action = "stop";
    // Here work overrides when: {"when": "idle", "work": "stop"} ends as quit, now.
    if (text(body, "work") == "stop") {
      action = "quit";
      when = "now";
    }
  }
  WriteJSON(res, after(*s.host, action, when));
}

void installUpdate(const Server& s, Response& res, Request& req) {
  if (!req.Header("X-Tulvo-Script").empty())
    return Fail(res, 403, "a script the agent runs can't update the app");
  nlohmann::json body;
  if (!ReadJSON(req, body)) body = nullptr;
  std::string state;
  if (s.host->Near.UpdateState) {
    // Parsed with exceptions off: broken text gives a discarded value, which text reads as "", so
    // the answer is the 409.
    auto j = nlohmann::json::parse(s.host->Near.UpdateState(), nullptr, false);
    state = text(j, "state");
  }
  if (state != "ready") return Fail(res, 409, "no update is downloaded");
  WriteJSON(res, after(*s.host, "install", text(body, "when") == "now" ? "now" : "idle"));
}

void hostCancel(const Server& s, Response& res, Request&) {
  {
    // The block ends before Send and Status run, so neither is called with the mutex held.
    auto& l = hostLife();
    std::lock_guard lock(l.mu);
    l.pending.clear();
  }
  if (s.host->Activity) s.host->Activity->Send();
  WriteJSON(res, Status(*s.host));
}

}  // namespace tulvo::server
