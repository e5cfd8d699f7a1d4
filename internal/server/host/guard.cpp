/*
 * Decides on a request's head alone whether it may reach the next handler. The checks run in
 * order: the Host name, the Origin of a write, then the caller's secret and what it is good for,
 * and a refusal is a plain-text 403 or 401. The allowed names and the listener's own address are
 * worked out once, when the gate is built, and shared by its requests. A page load with the token
 * in its URL is answered with a redirect that moves the token into a cookie.
 */
#include "internal/server/host/guard.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <boost/url/parse.hpp>

#include "internal/server/host/callers.h"
#include "internal/server/host/shell_origin.h"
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
  // The lambda takes an unsigned char because tolower is undefined for the negative values a plain
  // char can have.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The port of host:port, 0 when there is none that reads.
int portOf(std::string_view hostport) {
  auto colon = hostport.rfind(':');
  // In "[::1]" the last colon is followed by a bracket, so it belongs to the address and there is
  // no port.
  if (colon == hostport.npos || hostport.substr(colon).find(']') != hostport.npos) return 0;
  int port = 0;
  auto tail = hostport.substr(colon + 1);
  auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), port);
  return ec == std::errc{} && end == tail.data() + tail.size() ? port : 0;
}

// A host and port as a Host header or an origin carries them: exactly a
// name or address, then at most a colon and a port of 1 to 65535.
struct HostPort {
  std::string host;  // lower-cased, without brackets
  int port = 0;      // 0: none given
};

std::optional<HostPort> hostPort(std::string_view text) {
  auto a = boost::urls::parse_authority(text);
  // User info is refused, as "me@localhost" would otherwise pass on its host part.
  if (!a || a->has_userinfo() || a->encoded_host().empty()) return std::nullopt;
  HostPort hp{lower(a->encoded_host()), 0};
  // An IPv6 host comes with its brackets; without them "[::1]" compares equal to "::1".
  if (hp.host.front() == '[') hp.host = hp.host.substr(1, hp.host.size() - 2);
  if (a->has_port()) {
    std::string_view digits = a->port();
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), hp.port);
    // "localhost:" does have a port for the parser, an empty one, and is refused here.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() ||
        hp.port < 1 || hp.port > 65535)
      return std::nullopt;
  }
  return hp;
}

struct Gate {
  // Entries must be lower-case, since hostPort lower-cases the name they are compared with.
  std::set<std::string, std::less<>> allowed;
  std::string own;
  int ownPort = 0;

  bool okHost(std::string_view name) const {
    if (name == "localhost" || name == "127.0.0.1" || name == "::1" || name == kShellHost)
      return true;
    if (allowed.count(name)) return true;
    return name == own && !own.empty() && own != "0.0.0.0";
  }

  bool okHostHeader(std::string_view value) const {
    auto hp = hostPort(value);
    return hp && okHost(hp->host);
  }

  // The page that sent a write must be this backend's own (the same
  // scheme, host and port as the listener) or the shell's. An origin is
  // exactly scheme://host[:port], nothing before or after.
  bool okOrigin(std::string_view origin) const {
    auto sep = origin.find("://");
    // The origin "null", which browsers send for pages without one of their own, ends here.
    if (sep == origin.npos) return false;
    std::string scheme = lower(origin.substr(0, sep));
    auto hp = hostPort(origin.substr(sep + 3));
    if (!hp) return false;
    if (scheme == kShellScheme) return hp->host == kShellHost && hp->port == 0;
    if (scheme != "http") return false;
    if (hp->host == kShellHost) return hp->port == 0 || hp->port == 80;
    return okHost(hp->host) && ownPort != 0 && hp->port == ownPort;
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

Service guard(const Server& s, Handler next, std::string_view token, std::string_view allow) {
  auto g = std::make_shared<Gate>();
  // "studio.lan, Other.Host ," gives studio.lan and other.host; the last comma leaves allow empty,
  // which ends the loop.
  while (!allow.empty()) {
    auto comma = allow.find(',');
    std::string piece = lower(textfmt::TrimSpace(allow.substr(0, comma)));
    allow = comma == allow.npos ? std::string_view{} : allow.substr(comma + 1);
    if (!piece.empty()) g->allowed.insert(std::move(piece));
  }
  // The gate keeps a reference to the host, which must outlive it. The address is read only here,
  // so a changed Addr needs a new gate.
  const Host& h = *s.host;
  g->own = HostOnly(h.Addr);
  g->ownPort = portOf(h.Addr);
  auto admitHead = [g, &h, token = std::string(token)](Response& res, Request& req) {
    // A second Host or Origin could name another site than the one checked.
    if (req.msg.count(http::field::host) != 1 || !g->okHostHeader(req.Header("Host"))) {
      Plain(res, 403, kWrongHost);
      return false;
    }
    // A write without an Origin goes on to the token check, since clients other than browsers
    // commonly send none.
    if (req.msg.count(http::field::origin) && !isGetOrHead(req) &&
        (req.msg.count(http::field::origin) != 1 || !g->okOrigin(req.Header("Origin")))) {
      Plain(res, 403, kForeignPage);
      return false;
    }
    if (req.msg.method() == http::verb::get &&
        (req.path == "/api/account/callback" || req.path == "/api/account/signed-in"))
      return true;
    // ok tells whether the secret is known, may whether it is good for this request; hence 401 for
    // one and 403 for the other.
    Admission a = admit(h, req, token);
    if (!a.ok) {
      Plain(res, 401, kNoToken);
      return false;
    }
    if (!a.may) {
      Plain(res, 403, kNotHere);
      return false;
    }
    if (req.msg.method() == http::verb::get && same(req.Query("token"), token) &&
        !req.path.starts_with("/api/") && !req.path.starts_with("/mcp")) {
      // HttpOnly keeps the cookie from the page's scripts, and SameSite=Strict from requests that
      // other sites start.
      res.set(http::field::set_cookie,
              "tulvo_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
      res.set(http::field::location, withoutToken(req));
      res.result(http::status::found);
      return false;
    }
    withCaller(req, a.kind);
    return true;
  };
  return Service(std::move(admitHead), std::move(next));
}

}  // namespace tulvo::server
