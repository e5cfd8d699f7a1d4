/*
 * Builds the requests to the identity service, as JSON or as a form, and sends them through one
 * function that bounds time and size and sorts the answer into JSON or an error. The error's kind
 * and reason set there are what the refresh-token test later reads.
 */
#include "internal/account/exchange.h"

#include <algorithm>

#include <fmt/format.h>

namespace tulvo::account {

using nlohmann::json;

std::string Text(const json& j, const char* key) {
  // A non-object, a missing key and a non-text value all end as "", so callers can chain fallbacks
  // without checking types.
  auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string FullName(const json& user) {
  std::string name = Text(user, "first_name") + " " + Text(user, "last_name");
  // With no first name " Lovelace" loses its leading blank. With neither name the text is " ": the
  // first erase empties it, and the second gets npos + 1, which is 0, and stays in range.
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

errs::Result<json> Exchange(webclient::Request req, const Ctx& ctx) {
  using namespace std::chrono;
  // The client's own limit is 20 s a request; the caller may allow less.
  milliseconds limit{20000};
  if (ctx.until != steady_clock::time_point::max()) {
    auto left = duration_cast<milliseconds>(ctx.until - steady_clock::now());
    // The cast drops fractions, so less than 1 ms left already counts as run out.
    if (left <= milliseconds(0)) return errs::Error(errs::Kind::deadline, "the time ran out");
    limit = std::min(limit, left);
  }
  req.limit = limit;
  req.stop = ctx.stop;
  req.keepAtMost = kAnswerLimit;
  auto answer = webclient::Do(req);
  if (!answer) return answer.error();
  json body;
  if (answer->status >= 300) {
    // Parsing does not throw: an HTML error page gives a discarded value, Text then finds nothing,
    // and the message falls through to the status.
    if (!answer->body.empty()) body = json::parse(answer->body, nullptr, false);
    std::string code = Text(body, "error"), text = Text(body, "error_description");
    if (text.empty()) text = Text(body, "message");
    if (text.empty()) text = code;
    if (text.empty()) text = fmt::format("WorkOS answered {}", answer->status);
    int st = answer->status;
    auto kind = st == 400 || st == 401 || st == 403 ? errs::Kind::refused : errs::Kind::internal;
    return errs::WithReason(errs::Error(kind, text), code);
  }
  if (answer->body.empty()) return json();
  body = json::parse(answer->body, nullptr, false);
  if (body.is_discarded()) return errs::Error("the answer isn't JSON");
  return body;
}

bool Refused(const errs::Error& err) {
  // Both parts are needed: a 400 with another code is refused too, but says nothing about the
  // token.
  return err.kind() == errs::Kind::refused && err.reason() == "invalid_grant";
}

errs::Result<json> Authenticate(const Config& cfg, const Ctx& ctx, Values values) {
  values.emplace_back("client_id", cfg.ClientID);
  json body = json::object();
  // The first value of a name wins, so a client_id the caller already passed is kept over the one
  // appended above.
  for (auto& [k, v] : values)
    if (!body.contains(k)) body[k] = v;
  webclient::Request req;
  req.method = "POST";
  req.url = cfg.WorkOS + "/user_management/authenticate";
  req.headers = {{"Content-Type", "application/json"}};
  req.body = body.dump();
  return Exchange(std::move(req), ctx);
}

errs::Result<json> Form(const Config& cfg, const Ctx& ctx, const std::string& path,
                        const Values& values) {
  webclient::Request req;
  req.method = "POST";
  req.url = cfg.WorkOS + path;
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  for (auto& [k, v] : values)
    req.body += (req.body.empty() ? "" : "&") + webclient::Escape(k) + "=" + webclient::Escape(v);
  return Exchange(std::move(req), ctx);
}

}  // namespace tulvo::account
