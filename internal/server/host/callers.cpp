/*
 * Works out who sent a request from the token it carries, and limits what each kind of caller may
 * reach. admit compares the token with the host's, then with those of running scripts, then with
 * ones derived from the host key for a thread or a shell. The resulting kind travels on the
 * request: withCaller stores it and appRoute reads it back, so it has to be stored before an app
 * route runs. Derived tokens are computed again at each check, not looked up in a list.
 */
#include "internal/server/host/callers.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <vector>

#include "internal/server/host/project_prefix.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {

std::string derived(const Host& h, std::string_view use, std::string_view of) {
  std::string data(use);
  // The zero byte keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would give
  // the same code.
  data += '\0';
  data += of;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), h.Key.data(), int(h.Key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &n);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each byte becomes two digits, high half first, so 0xaf gives "af" and the 32 bytes of SHA-256
  // give 64 characters.
  for (unsigned int i = 0; i < n; ++i) {
    out += hex[mac[i] >> 4];
    out += hex[mac[i] & 15];
  }
  return out;
}

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered instead of returned at the first one, so texts of equal length take
  // the full loop wherever they differ.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string HostOnly(std::string_view hostport) {
  std::string_view host = hostport;
  if (hostport.starts_with("[")) {
    // [v6]:port or [v6]
    auto close = hostport.find(']');
    // For [::1]:8080 the closing bracket is at 4, and the three characters from 1 are ::1.
    if (close != hostport.npos && (close + 1 == hostport.size() || hostport[close + 1] == ':'))
      host = hostport.substr(1, close - 1);
  } else if (auto colon = hostport.rfind(':');
             colon != hostport.npos && hostport.find(':') == colon) {
    // Only a lone colon marks a port: localhost:80 becomes localhost, while a bare ::1 has several
    // colons and stays whole.
    host = hostport.substr(0, colon);
  }
  std::string out(host);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  while (!out.empty() && out.front() == '[') out.erase(out.begin());
  while (!out.empty() && out.back() == ']') out.pop_back();
  return out;
}

namespace {

// The first cookie of that name.
std::optional<std::string_view> cookie(const Request& req, std::string_view name) {
  for (auto& f : req.msg) {
    if (f.name() != http::field::cookie) continue;
    std::string_view v = f.value();
    while (!v.empty()) {
      auto semi = v.find(';');
      std::string_view part = v.substr(0, semi);
      // v moves past this part before the checks below, so a skipped part can't be read again.
      v = semi == v.npos ? std::string_view{} : v.substr(semi + 1);
      while (part.starts_with(" ")) part.remove_prefix(1);
      auto eq = part.find('=');
      if (eq == part.npos || part.substr(0, eq) != name) continue;
      std::string_view value = part.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      // The view points into the request's own header and holds only until that header changes.
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace

Admission admit(const Host& h, Request& req, std::string_view token) {
  std::string q = req.Query("token");
  // Only the Bearer scheme carries a token: a bare one could be any
  // scheme's credentials, sent where this editor never asked for them.
  std::string_view bearer = req.Header("Authorization");
  bearer = bearer.starts_with("Bearer ") ? bearer.substr(7) : std::string_view{};
  if (same(q, token) || same(bearer, token) || same(cookie(req, "tulvo_token").value_or(""), token))
    return {callerKind::byHost, true, true};
  // The query and the cookie can carry only the host token; the other kinds are accepted from the
  // Bearer header alone.
  if (bearer.empty()) return {callerKind::byHost, false, false};
  std::string bear(bearer);  // a copy: the header map changes below
  if (Scripts().Find(bear)) {
    req.msg.set("X-Tulvo-Script", bear);
    return {callerKind::byScript, true, true};
  }
  // Removed before the thread and shell checks, so that a caller admitted by either can't keep a
  // script mark it sent itself.
  req.msg.erase("X-Tulvo-Script");
  auto [p, rest, named] = splitProject(req.path);
  if (rest.starts_with("/mcp/")) {
    std::string_view t = std::string_view(rest).substr(5);
    // Exactly one path segment may follow /mcp/; an empty one or a deeper path doesn't match a
    // thread.
    if (!t.empty() && t.find('/') == t.npos) {
      // The project and the segment both go into the code, so a token made for one pair doesn't
      // fit another.
      std::string of = p;
      of += '\0';
      of += t;
      if (same(bear, std::string(kThreadPrefix) + derived(h, "thread", of)))
        return {callerKind::byThread, true, true};
    }
  }
  // A path that names no project leaves the shell's project to the header; the derived token must
  // still match that name.
  if (p.empty()) p = std::string(req.Header("X-Tulvo-Project"));
  if (same(bear, std::string(kShellPrefix) + derived(h, "shell", p))) {
    // A shell is recognised whatever the method, but may is true just for GET and HEAD.
    auto m = req.msg.method();
    return {callerKind::byShell, true, m == http::verb::get || m == http::verb::head};
  }
  // A prefixed token that matched nothing above, such as a thread's token on another path, gives
  // ok without may; callers can't admit on ok alone.
  if (bear.starts_with(kThreadPrefix) || bear.starts_with(kShellPrefix))
    return {callerKind::byHost, true, false};
  return {callerKind::byHost, false, false};
}

void withCaller(Request& req, callerKind kind) { req.caller = kind; }

callerKind callerOf(const Request& req) { return req.caller; }

namespace {

// The app-level paths a running script may read.
bool scriptReads(std::string_view path) {
  // std::less<> lets the set be searched with a string_view directly. Paths match whole, so
  // /api/runs/1 is not covered by /api/runs.
  static const std::set<std::string, std::less<>> reads = {
      "/api/app", "/api/projects/open", "/api/runs", "/api/runtime", "/api/commands", "/api/catalog"};
  return reads.contains(path);
}

}  // namespace

Handler appRoute(Handler next) {
  return [next = std::move(next)](Response& res, Request& req) {
    const callerKind kind = callerOf(req);
    const auto m = req.msg.method();
    // Threads and shells fail both halves of this test, so they get the 403 even for a read.
    if (kind == callerKind::byHost ||
        (kind == callerKind::byScript && (m == http::verb::get || m == http::verb::head) &&
         scriptReads(req.path))) {
      next(res, req);
      return;
    }
    Fail(res, 403,
         "this is the app's own: a script or an agent's command changes only its project");
  };
}

void dragPaths(const Server&, Response& res, Request& req) {
  struct Body {
    std::vector<std::string> names;
    static constexpr auto fields() { return std::tuple{jsonform::field("names", &Body::names)}; }
  } body;
  (void)ReadJSON(req, body);  // an unreadable body is no error here
  struct Paths {
    std::vector<std::string> paths;
    static constexpr auto fields() { return std::tuple{jsonform::field("paths", &Paths::paths)}; }
  };
  WriteJSON(res, Paths{});
}

}  // namespace tulvo::server
