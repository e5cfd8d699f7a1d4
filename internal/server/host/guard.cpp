#include "internal/server/host/guard.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <set>
#include <string>

#include <boost/url/parse.hpp>

#include "internal/server/host/callers.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace {

constexpr std::string_view kWrongHost =
    "this service doesn't answer to that name; start it with -allow-host to let it";
constexpr std::string_view kForeignPage = "not from this editor's page";
constexpr std::string_view kNoToken =
    "this editor wants its token: open it from the app, or with ?token=…, or send Authorization: "
    "Bearer … "
    "(tulvo and tulvo-cli read it from host.json)";
constexpr std::string_view kNotHere =
    "this secret isn't good for that: an agent's reaches its own conversation's tools, and its "
    "shell only reads "
    "its project";

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The port of host:port, 0 when there is none that reads.
int portOf(std::string_view hostport) {
  auto colon = hostport.rfind(':');
  if (colon == hostport.npos || hostport.substr(colon).find(']') != hostport.npos) return 0;
  int port = 0;
  auto tail = hostport.substr(colon + 1);
  auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), port);
  return ec == std::errc{} && end == tail.data() + tail.size() ? port : 0;
}

struct Gate {
  std::set<std::string, std::less<>> allowed;
  std::string own;
  int ownPort = 0;

  bool okHost(std::string_view name) const {
    if (name == "localhost" || name == "127.0.0.1" || name == "::1" || name == kShellHost)
      return true;
    if (allowed.count(name)) return true;
    return name == own && !own.empty() && own != "0.0.0.0";
  }

  // The page that sent a write must be this backend's own (the same
  // scheme, host and port as the listener) or the shell's.
  bool okOrigin(std::string_view origin) const {
    auto u = boost::urls::parse_absolute_uri(origin);
    if (!u || !u->has_authority()) return false;
    std::string scheme = lower(u->scheme());
    std::string host = HostOnly(u->encoded_host_and_port());
    int port = u->has_port() ? int(u->port_number()) : (scheme == "https" ? 443 : 80);
    if (u->has_port() && u->port_number() == 0) return false;
    if (scheme == kShellScheme) return true;
    if (scheme != "http") return false;
    if (host == kShellHost) return !u->has_port() || port == 80;
    return okHost(host) && ownPort != 0 && port == ownPort;
  }
};

bool isGetOrHead(const Request& req) {
  return req.msg.method() == http::verb::get || req.msg.method() == http::verb::head;
}

// The request's URL without its token parameters.
std::string withoutToken(const Request& req) {
  auto pairs = ParseQuery(req.query);
  std::erase_if(pairs, [](const auto& p) { return p.first == "token"; });
  std::string target(req.msg.target());
  std::string url = target.substr(0, target.find('?'));
  if (!pairs.empty()) url += "?" + EncodeQuery(std::move(pairs));
  return url;
}

}  // namespace

Handler guard(const Server& s, Handler next, std::string_view token, std::string_view allow) {
  auto g = std::make_shared<Gate>();
  while (!allow.empty()) {
    auto comma = allow.find(',');
    std::string piece = lower(textfmt::TrimSpace(allow.substr(0, comma)));
    allow = comma == allow.npos ? std::string_view{} : allow.substr(comma + 1);
    if (!piece.empty()) g->allowed.insert(std::move(piece));
  }
  const Host& h = *s.host;
  g->own = HostOnly(h.Addr);
  g->ownPort = portOf(h.Addr);
  return [g, &h, next = std::move(next), token = std::string(token)](Response& res, Request& req) {
    if (!g->okHost(HostOnly(req.Header("Host")))) return Plain(res, 403, kWrongHost);
    if (req.msg.count(http::field::origin) && !isGetOrHead(req) &&
        !g->okOrigin(req.Header("Origin")))
      return Plain(res, 403, kForeignPage);
    if (req.msg.method() == http::verb::get &&
        (req.path == "/api/account/callback" || req.path == "/api/account/signed-in"))
      return next(res, req);
    Admission a = admit(h, req, token);
    if (!a.ok) return Plain(res, 401, kNoToken);
    if (!a.may) return Plain(res, 403, kNotHere);
    if (req.msg.method() == http::verb::get && same(req.Query("token"), token) &&
        !req.path.starts_with("/api/") && !req.path.starts_with("/mcp")) {
      res.set(http::field::set_cookie,
              "tulvo_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
      res.set(http::field::location, withoutToken(req));
      res.result(http::status::found);
      return;
    }
    withCaller(req, a.kind);
    next(res, req);
  };
}

}  // namespace tulvo::server
