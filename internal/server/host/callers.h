// Who is calling: the app with the host token, a running script with its
// own, or an agent's thread or shell with a token derived from the host
// key. App-level routes serve the app alone, and a script's reads of a few.
#pragma once

#include <string>
#include <string_view>

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"
#include "internal/server/http/request.h"

namespace tulvo::server {

inline constexpr std::string_view kThreadPrefix = "tulvo-thread-";
inline constexpr std::string_view kShellPrefix = "tulvo-shell-";

// Lower-case hex HMAC-SHA256 keyed with the text of the host key over use,
// one zero byte and of.
std::string derived(const Host& h, std::string_view use, std::string_view of);

// Equality whose time does not depend on where the texts differ.
bool same(std::string_view a, std::string_view b);

// The host part of host:port, lower-cased, brackets removed.
std::string HostOnly(std::string_view hostport);

struct Admission {
  callerKind kind = callerKind::byHost;
  bool ok = false;   // a token was recognised
  bool may = false;  // and it is good for this request
};

// Recognises the request's token: the query's, a Bearer one or the
// cookie's. A running script's request is marked with its token in
// X-Tulvo-Script; any other request the host token did not admit loses
// that header.
Admission admit(const Host& h, Request& req, std::string_view token);

void withCaller(Request& req, callerKind kind);
callerKind callerOf(const Request& req);

// The app-route check around a handler.
Handler appRoute(Handler next);

// POST /api/drag-paths: the page asks for the paths of dragged files; the
// browser keeps them from this host, so the list is always empty.
void dragPaths(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
