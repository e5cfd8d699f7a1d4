// The gate in front of every request: local or allowed host names only,
// writes only from the editor's own page, and a token from every caller.
#pragma once

#include <string_view>

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

// The gate in front of next, for the host of s: it admits a request on its
// head, before the body is read. allow is the text of the allow-host flag:
// host names separated by commas.
Service guard(const Server& s, Handler next, std::string_view token, std::string_view allow);

}  // namespace tulvo::server
