// Keeps a running script inside its draft: its reads see the draft's
// timeline, and it writes only its own transaction, media and the routes
// whose work lands in its proposal anyway.
#pragma once

#include <string>
#include <string_view>

#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::server {

// Whether a running agent script may send a writing request to the path:
// the op, tool, stage and edit routes, whose work lands in its draft.
bool ToolAllowedInScript(std::string_view path);

// Whether a script may send anything but GET to the path: its own
// transaction (draft), media generation and the op, tool and edit routes.
bool ScriptMayWrite(std::string_view path, std::string_view draft);

// True to go on to the handler; false when it has answered the request
// itself (403). A request without X-Tulvo-Script is no script's.
bool ScriptGuard(const Server& s, Response& res, Request& req);

// The draft of the live script the request comes from; empty for none.
std::string ScriptDraft(const Server& s, const Request& req);

}  // namespace tulvo::server
